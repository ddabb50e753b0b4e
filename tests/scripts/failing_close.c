// Preloaded by failed_close.sh: close() of the file named by QVRLT_FAIL_CLOSE closes it, then fails with
// EIO, as it may on a network or FUSE file system that reports a lost write only then.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int close(int fd) {
  static int (*real_close)(int);
  if (real_close == NULL) real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
  const char* failing = getenv("QVRLT_FAIL_CLOSE");
  char link[64];
  char target[PATH_MAX];
  ssize_t length = -1;
  if (failing != NULL) {
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    length = readlink(link, target, sizeof target - 1);
  }
  const int result = real_close(fd);
  if (result == 0 && length > 0) {
    target[length] = '\0';
    if (strcmp(target, failing) == 0) {
      errno = EIO;
      return -1;
    }
  }
  return result;
}
