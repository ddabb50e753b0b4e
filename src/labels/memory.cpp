// What a run remembers of label definition files, within a fixed amount of memory.
#include "labels/memory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/files.h"

namespace {

// Past this, expansions work as if nothing were remembered, so memory stays flat whatever the source.
constexpr std::size_t NOTES_LIMIT = std::size_t{4} << 20;
// What a map entry costs beyond its text, roughly: node, hash slot and string headers.
constexpr std::size_t ENTRY_COST = 128;

std::unordered_map<std::string, RememberedFile> files;
std::size_t used = 0;

bool take_memory(std::size_t amount) {
  if (used + amount > NOTES_LIMIT) return false;
  used += amount;
  return true;
}

bool may_remember(int fd, int output_fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  struct stat output {};
  return !(output_fd >= 0 && ::fstat(output_fd, &output) == 0 && same_file(output, info));
}

}  // namespace

RememberedFile* recall_file(const std::string& path) {
  const auto found = files.find(path);
  return found == files.end() ? nullptr : &found->second;
}

namespace {

// The file's whole text, or none when it does not fit or cannot be read in one go.
std::optional<std::pair<std::unique_ptr<unsigned char[]>, std::size_t>> read_whole(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > NOTES_LIMIT - used)
    return std::nullopt;
  const auto size = static_cast<std::size_t>(info.st_size);
  auto text = std::make_unique_for_overwrite<unsigned char[]>(size == 0 ? 1 : size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, text.get() + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  // A file that grew since fstat would be read only in part; it is left to the plain path.
  unsigned char probe;
  if (::pread(fd, &probe, 1, static_cast<off_t>(size)) != 0) return std::nullopt;
  return std::make_pair(std::move(text), size);
}

}  // namespace

RememberedFile* remember_file(const std::string& path, int fd, int output_fd) {
  if (!may_remember(fd, output_fd)) return nullptr;
  auto whole = read_whole(fd);
  if (!whole || !take_memory(ENTRY_COST + path.size() + whole->second)) return nullptr;
  RememberedFile& file = files[path];
  file.text = std::move(whole->first);
  file.size = whole->second;
  return &file;
}

RememberedDefinition* remember_definition(RememberedFile& file, const std::string& identifier, const FilePlace& body) {
  if (!take_memory(ENTRY_COST + identifier.size())) {
    file.every_definition_kept = false;
    return nullptr;
  }
  return &file.definitions.try_emplace(identifier, RememberedDefinition{body, std::nullopt}).first->second;
}

void remember_digits(RememberedDefinition& definition, std::string digits) {
  if (take_memory(digits.size())) definition.digits = std::move(digits);
}

RememberedDefinition* recall_definition(RememberedFile& file, const std::string& identifier) {
  const auto found = file.definitions.find(identifier);
  return found == file.definitions.end() ? nullptr : &found->second;
}

void forget_definition_files() {
  files.clear();
  used = 0;
}
