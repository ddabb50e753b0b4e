// Preloaded by definition_opens.sh: each open of the file named by QVRLT_COUNT_OPENS, under any name,
// adds a line to the file named by QVRLT_OPENS_LOG.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

// Variadic like the C library's own declarations, so a call through the pointer passes the mode
// the way the real function reads it.
typedef int (*open_function)(const char*, int, ...);
typedef int (*openat_function)(int, const char*, int, ...);

// Compares device and inode rather than paths, so a symbolic link, hard link or relative name
// still counts. A negative descriptor returns first, leaving the failed open's errno for the
// caller. The log is opened through the real openat, since the wrapper would call back into this
// function. O_APPEND keeps lines from several processes from overwriting each other.
static void count(int fd) {
  const char* counted = getenv("QVRLT_COUNT_OPENS");
  const char* log = getenv("QVRLT_OPENS_LOG");
  struct stat wanted;
  struct stat opened;
  if (fd < 0 || counted == NULL || log == NULL || stat(counted, &wanted) != 0 || fstat(fd, &opened) != 0) return;
  if (wanted.st_dev != opened.st_dev || wanted.st_ino != opened.st_ino) return;
  static openat_function real_openat;
  if (real_openat == NULL) real_openat = (openat_function)dlsym(RTLD_NEXT, "openat");
  const int out = real_openat(AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return;
  if (write(out, "open\n", 5) != 5) abort();
  close(out);
}

// The mode is read only when the flags call for it: O_WRONLY | O_CREAT with 0644 gives 0644, while
// plain O_RDONLY gives 0, which the real call ignores.
static mode_t mode_of(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(arguments, mode_t) : 0;
}

// Variable arguments cannot be forwarded as they are, so the mode is extracted and always passed.
// RTLD_NEXT finds the definition after this library's; a default lookup could return the wrapper
// itself and recurse.
#define COUNTING_OPEN(name)                                          \
  int name(const char* path, int flags, ...) {                       \
    static open_function real;                                       \
    if (real == NULL) real = (open_function)dlsym(RTLD_NEXT, #name); \
    va_list arguments;                                               \
    va_start(arguments, flags);                                      \
    const mode_t mode = mode_of(flags, arguments);                   \
    va_end(arguments);                                               \
    const int fd = real(path, flags, mode);                          \
    count(fd);                                                       \
    return fd;                                                       \
  }
// The directory matters only to the real call, as counting inspects the resulting descriptor.
#define COUNTING_OPENAT(name)                                          \
  int name(int directory, const char* path, int flags, ...) {          \
    static openat_function real;                                       \
    if (real == NULL) real = (openat_function)dlsym(RTLD_NEXT, #name); \
    va_list arguments;                                                 \
    va_start(arguments, flags);                                        \
    const mode_t mode = mode_of(flags, arguments);                     \
    va_end(arguments);                                                 \
    const int fd = real(directory, path, flags, mode);                 \
    count(fd);                                                         \
    return fd;                                                         \
  }

// The 64-bit names are separate symbols, so each needs its own wrapper and cached pointer.
COUNTING_OPEN(open)
COUNTING_OPEN(open64)
COUNTING_OPENAT(openat)
COUNTING_OPENAT(openat64)
