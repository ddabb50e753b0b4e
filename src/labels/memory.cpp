// What a run remembers of label definition files: their texts and a compact index of their definitions.
#include "labels/memory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "io/files.h"
#include "notation.h"

namespace {

// The texts remembered in a run, together. A larger definition file is read again at each expansion.
constexpr std::size_t TEXT_LIMIT = std::size_t{64} << 20;
// The index and the digits of the texts may take this much, and twice the texts' size more: enough for
// a file packed with short definitions, and a bound whatever the source.
constexpr std::size_t INDEX_BASE = std::size_t{4} << 20;
// What a file's entry costs beyond its text and index, roughly, and a name it is reached by, beyond the
// name's characters: map nodes and hash slots.
constexpr std::size_t FILE_COST = 256;
constexpr std::size_t SPELLING_COST = 64;

FileStamp stamp_of(const struct stat& info) {
  return {info.st_dev,          info.st_ino,         info.st_size,        info.st_mtim.tv_sec,
          info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

bool take_index_memory(DefinitionMemory& memory, std::size_t amount) {
  if (memory.index_used + amount > INDEX_BASE + 2 * memory.text_kept) return false;
  memory.index_used += amount;
  return true;
}

std::size_t spelling_cost(const std::string& path) { return SPELLING_COST + path.size(); }

RememberedFile* keep_spelling(DefinitionMemory& memory, const std::string& path, RememberedFile& file) {
  const auto kept = memory.spellings.emplace(path, &file).first;
  memory.last_recalled = &*kept;
  return &file;
}

// A new name of a file kept, unchanged since, needs no opening. Out of line, so that its stat buffer
// costs nothing to the names met before.
[[gnu::noinline]] RememberedFile* recall_under_new_name(DefinitionMemory& memory, const std::string& path) {
  struct stat info {};
  if (!stat_regular_file(path, info)) return nullptr;
  const auto kept = memory.files.find(stamp_of(info));
  if (kept == memory.files.end() || !take_index_memory(memory, spelling_cost(path))) return nullptr;
  return keep_spelling(memory, path, kept->second);
}

// The file open as `fd`, when it may be kept: a regular file that is not the output.
std::optional<struct stat> rememberable(int fd, int output_fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  struct stat output {};
  if (output_fd >= 0 && ::fstat(output_fd, &output) == 0 && same_file(output, info)) return std::nullopt;
  return info;
}

// The file's whole text, or none when it does not fit or cannot be read in one go.
std::optional<std::pair<std::unique_ptr<unsigned char[]>, std::size_t>> read_whole(const DefinitionMemory& memory,
                                                                                   int fd, const struct stat& info) {
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > TEXT_LIMIT - memory.text_kept) return std::nullopt;
  const auto size = static_cast<std::size_t>(info.st_size);
  auto text = std::make_unique_for_overwrite<unsigned char[]>(size == 0 ? 1 : size);
  if (!read_at(fd, text.get(), size, 0)) return std::nullopt;
  // A file that grew since fstat would be read only in part; it is left to the plain path.
  unsigned char probe;
  if (::pread(fd, &probe, 1, static_cast<off_t>(size)) != 0) return std::nullopt;
  return std::make_pair(std::move(text), size);
}

// FNV-1a.
std::uint32_t hash_of(std::string_view identifier) {
  std::uint32_t hash = 2166136261U;
  for (const char c : identifier) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
  return hash;
}

// Compares `identifier` with the one in the text, read up to its ")" with blanks removed.
bool same_identifier(const RememberedFile& file, const RememberedDefinition& definition, std::string_view identifier) {
  std::size_t matched = 0;
  for (std::size_t at = definition.identifier; at < file.size; ++at) {
    const int c = file.text[at];
    // The usual case first: the name's next character; past it only blanks and the ")" may follow.
    if (matched < identifier.size() && identifier[matched] == static_cast<char>(c) && c != IDENTIFIER_CLOSE) {
      ++matched;
      continue;
    }
    if (c == IDENTIFIER_CLOSE) return matched == identifier.size();
    if (!is_blank(c)) return false;
  }
  return false;
}

// The slot that holds `identifier`, or the free one where it would go.
std::size_t slot_of(const RememberedFile& file, std::uint32_t hash, std::string_view identifier) {
  const std::size_t mask = file.slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = file.slots[at];
    if (slot == 0) return at;
    const RememberedDefinition& definition = file.definitions[slot - 1];
    if (definition.hash == hash && same_identifier(file, definition, identifier)) return at;
  }
}

// Room for one more definition: the table stays at most half full, so a search for a name ends soon.
bool make_room(DefinitionMemory& memory, RememberedFile& file) {
  std::vector<RememberedDefinition>& definitions = file.definitions;
  if (definitions.size() == definitions.capacity()) {
    const std::size_t more = std::max<std::size_t>(definitions.capacity(), 256);
    if (!take_index_memory(memory, more * sizeof(RememberedDefinition))) return false;
    definitions.reserve(definitions.capacity() + more);
  }
  if (2 * (definitions.size() + 1) <= file.slots.size()) return true;
  const std::size_t size = std::max<std::size_t>(2 * file.slots.size(), 1024);
  if (!take_index_memory(memory, (size - file.slots.size()) * sizeof(std::uint32_t))) return false;
  file.slots.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::uint32_t i = 0; i < definitions.size(); ++i) {
    std::size_t at = definitions[i].hash & mask;
    while (file.slots[at] != 0) at = (at + 1) & mask;
    file.slots[at] = i + 1;
  }
  return true;
}

}  // namespace

RememberedFile* recall_file(DefinitionMemory& memory, const std::string& path) {
  // Expansions mostly follow one another from one file: comparing its name is cheaper than hashing it.
  if (memory.last_recalled != nullptr && memory.last_recalled->first == path) return memory.last_recalled->second;
  if (const auto found = memory.spellings.find(path); found != memory.spellings.end()) {
    memory.last_recalled = &*found;
    return found->second;
  }
  return memory.files.empty() ? nullptr : recall_under_new_name(memory, path);
}

namespace {

// The file of `stamp` as kept already, or its text, once `whole` has read it; none when it cannot be kept.
template <typename Whole>
RememberedFile* keep_file(DefinitionMemory& memory, const std::string& path, const FileStamp& stamp, Whole whole_text) {
  if (const auto kept = memory.files.find(stamp); kept != memory.files.end())
    return take_index_memory(memory, spelling_cost(path)) ? keep_spelling(memory, path, kept->second) : nullptr;
  auto whole = whole_text();
  if (!whole) return nullptr;
  memory.text_kept += whole->second;
  if (!take_index_memory(memory, FILE_COST + spelling_cost(path))) {
    memory.text_kept -= whole->second;
    return nullptr;
  }
  RememberedFile& file = memory.files[stamp];
  file.text = std::move(whole->first);
  file.size = whole->second;
  return keep_spelling(memory, path, file);
}

}  // namespace

RememberedFile* remember_file(DefinitionMemory& memory, const std::string& path, int fd, int output_fd) {
  const std::optional<struct stat> info = rememberable(fd, output_fd);
  if (!info) return nullptr;
  return keep_file(memory, path, stamp_of(*info), [&] { return read_whole(memory, fd, *info); });
}

RememberedFile* remember_text(DefinitionMemory& memory, const std::string& path, const unsigned char* text,
                              std::size_t size, int output_fd) {
  struct stat info {};
  struct stat output {};
  if (!stat_regular_file(path, info) || static_cast<std::uint64_t>(info.st_size) != size ||
      (output_fd >= 0 && ::fstat(output_fd, &output) == 0 && same_file(output, info)))
    return nullptr;
  return keep_file(memory, path, stamp_of(info),
                   [&]() -> std::optional<std::pair<std::unique_ptr<unsigned char[]>, std::size_t>> {
                     if (size > TEXT_LIMIT - memory.text_kept) return std::nullopt;
                     auto copy = std::make_unique_for_overwrite<unsigned char[]>(size == 0 ? 1 : size);
                     std::memcpy(copy.get(), text, size);
                     return std::make_pair(std::move(copy), size);
                   });
}

std::optional<std::uint32_t> remember_definition(DefinitionMemory& memory, RememberedFile& file,
                                                 std::string_view identifier, std::uint64_t identifier_at,
                                                 const FilePlace& body) {
  const std::uint32_t hash = hash_of(identifier);
  if (!file.slots.empty()) {
    const std::uint32_t slot = file.slots[slot_of(file, hash, identifier)];
    if (slot != 0) return slot - 1;
  }
  if (!make_room(memory, file)) {
    file.every_definition_kept = false;
    return std::nullopt;
  }
  // Offsets fit: a remembered text is at most TEXT_LIMIT long.
  const auto index = static_cast<std::uint32_t>(file.definitions.size());
  file.definitions.push_back({hash, static_cast<std::uint32_t>(identifier_at), static_cast<std::uint32_t>(body.offset),
                              body.at, NO_DIGITS, 0});
  file.slots[slot_of(file, hash, identifier)] = index + 1;
  return index;
}

std::optional<std::uint32_t> recall_definition(const RememberedFile& file, std::string_view identifier) {
  if (file.slots.empty()) return std::nullopt;
  const std::uint32_t slot = file.slots[slot_of(file, hash_of(identifier), identifier)];
  if (slot == 0) return std::nullopt;
  return slot - 1;
}

FilePlace body_place(const RememberedFile& file, std::uint32_t definition) {
  const RememberedDefinition& kept = file.definitions[definition];
  return {kept.body, kept.at};
}

std::optional<std::string_view> recall_digits(const RememberedFile& file, std::uint32_t definition) {
  const RememberedDefinition& kept = file.definitions[definition];
  if (kept.digits == NO_DIGITS) return std::nullopt;
  return std::string_view(file.digits).substr(kept.digits, kept.digit_count);
}

void remember_digits(DefinitionMemory& memory, RememberedFile& file, std::uint32_t definition,
                     std::string_view digits) {
  std::string& store = file.digits;
  if (store.size() + digits.size() >= NO_DIGITS) return;
  if (store.size() + digits.size() > store.capacity()) {
    const std::size_t capacity = std::max({2 * store.capacity(), store.size() + digits.size(), std::size_t{4096}});
    if (!take_index_memory(memory, capacity - store.capacity())) return;
    store.reserve(capacity);
  }
  RememberedDefinition& kept = file.definitions[definition];
  kept.digits = static_cast<std::uint32_t>(store.size());
  kept.digit_count = static_cast<std::uint32_t>(digits.size());
  store.append(digits);
}
