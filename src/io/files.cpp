// What names and descriptors reach, as the checks before a run opens its files need to know.
#include "io/files.h"

#include <unistd.h>

#include <cerrno>

#include "io/stream.h"

// Inode numbers are unique only within one device, so both fields must match.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool stat_file(const std::string& name, struct stat& info) {
  return names_a_file(name) && ::stat(name.c_str(), &info) == 0;
}

bool stat_regular_file(const std::string& name, struct stat& info) {
  return stat_file(name, info) && S_ISREG(info.st_mode);
}

bool names_a_special_file(const std::string& name) {
  // The prefix alone decides, so a name under /dev/ counts even when nothing exists there yet.
  if (name.starts_with("/dev/")) return true;
  struct stat info {};
  return stat_file(name, info) && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

bool names_share_a_regular_file(const std::string& first, const std::string& second) {
  struct stat first_info {};
  struct stat second_info {};
  // Only the first needs the regular-file check: a second name with the same device and inode
  // reaches that same file.
  return stat_regular_file(first, first_info) && stat_file(second, second_info) && same_file(first_info, second_info);
}

bool descriptors_share_a_file(int in, int out) {
  struct stat in_info {};
  struct stat out_info {};
  // Input and output sharing one terminal or pipe do not count, since only a regular file passes.
  return ::fstat(in, &in_info) == 0 && ::fstat(out, &out_info) == 0 && S_ISREG(in_info.st_mode) &&
         same_file(in_info, out_info);
}

std::optional<struct stat> read_once_file(int fd) {
  struct stat info {};
  // A failed fstat also gives none, so callers cannot tell it from a regular file.
  if (::fstat(fd, &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
  return info;
}

bool name_reaches(const std::string& name, const struct stat& file) {
  struct stat info {};
  return stat_file(name, info) && same_file(info, file);
}

bool read_at(int fd, unsigned char* to, std::size_t size, std::uint64_t offset) {
  for (std::size_t got = 0; got < size;) {
    // pread may return fewer bytes than asked, so each round resumes after those already received;
    // on false, `to` may be partly filled.
    const ssize_t n = ::pread(fd, to + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::string final_link_target(const std::string& name) {
  std::string path = name;
  // As many links as the system follows in one name.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) == target.size()) return path;
    target.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    path = target.starts_with('/') || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
  }
  return path;
}
