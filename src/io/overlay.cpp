// Texts held in memory that stand for files, and the blanking of what they hold.
#include "io/overlay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <list>

#include "io/files.h"
#include "io/stream.h"

namespace {

// The name from the root, without "." and "..": two names of a file that is not there yet are equal so.
std::string normal_name(const std::string& name) {
  std::error_code failed;
  const std::filesystem::path absolute = std::filesystem::absolute(name, failed);
  return failed ? name : absolute.lexically_normal().string();
}

struct OverlaidFile {
  std::string name;
  std::optional<struct stat> file;  // what the name reached when the text was given
  std::string text;
  std::string normal = normal_name(name);  // for a file not on the disk
};

// Few entries: a source and the files its expansions read; a text stays where it is as entries are added.
std::list<OverlaidFile> overlay;

OverlaidFile* entry_for(const std::string& name) {
  for (OverlaidFile& entry : overlay)
    if (entry.name == name) return &entry;
  if (name.empty() || overlay.empty()) return nullptr;
  struct stat info {};
  if (!stat_file(name, info)) {
    const std::string normal = normal_name(name);
    for (OverlaidFile& entry : overlay)
      if (!entry.file && entry.normal == normal) return &entry;
    return nullptr;
  }
  for (OverlaidFile& entry : overlay)
    if (entry.file && same_file(*entry.file, info)) return &entry;
  return nullptr;
}

std::optional<std::string> read_file(const std::string& name, struct stat& info) {
  if (!names_a_file(name)) return std::nullopt;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[1 << 16];
  ssize_t got = 0;
  bool read_all = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  if (read_all && S_ISREG(info.st_mode)) text.reserve(static_cast<std::size_t>(info.st_size));
  while (read_all && (got = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) read_all = false;
    if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!read_all) return std::nullopt;
  return text;
}

}  // namespace

const std::string* overlaid_text(const std::string& name) {
  if (name.empty()) return nullptr;
  const OverlaidFile* entry = entry_for(name);
  return entry != nullptr ? &entry->text : nullptr;
}

void overlay_text(const std::string& name, std::string text) {
  if (OverlaidFile* entry = entry_for(name); entry != nullptr && entry->name == name) {
    entry->text = std::move(text);
    return;
  }
  struct stat info {};
  std::optional<struct stat> file;
  if (!name.empty() && stat_file(name, info)) file = info;
  overlay.push_back({name, file, std::move(text)});
}

std::string* overlay_file(const std::string& name) {
  if (OverlaidFile* entry = entry_for(name); entry != nullptr) return &entry->text;
  struct stat info {};
  std::optional<std::string> text = read_file(name, info);
  if (!text) return nullptr;
  overlay.push_back({name, info, std::move(*text)});
  return &overlay.back().text;
}

std::vector<std::size_t> line_starts(std::string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    starts.push_back(at + 1);
  return starts;
}

std::optional<std::size_t> offset_at(const std::vector<std::size_t>& starts, std::size_t size, std::int32_t at_line,
                                     std::int32_t at_column) {
  if (at_line < 1 || at_column < 1 || static_cast<std::size_t>(at_line) > starts.size()) return std::nullopt;
  const std::size_t at = starts[static_cast<std::size_t>(at_line - 1)] + static_cast<std::size_t>(at_column - 1);
  if (at >= size) return std::nullopt;
  return at;
}

void blank(std::string& text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i <= to && i < text.size(); ++i)
    if (text[i] != '\n') text[i] = ' ';
}

std::size_t sequence_length(const std::string& text, std::size_t from) {
  const auto lead = static_cast<unsigned char>(text[from]);
  const std::size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t length = 1;
  while (length < wanted && from + length < text.size() &&
         (static_cast<unsigned char>(text[from + length]) & 0xC0) == 0x80)
    ++length;
  return length;
}
