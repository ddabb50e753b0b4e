// What a run remembers of label definition files, so repeated expansions neither reopen nor rescan them.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qvrlt.h"

// A place in a definition file: its offset, and the position there.
struct FilePlace {
  std::uint64_t offset;
  SavedPosition at;
};

// A definition a search passed, by where it stands in the file's text, so that a file of many definitions
// is indexed whole: its identifier's hash and first character, its body just after its ")", with the
// position there, and what the body spells once it has expanded without an error (errors end the program,
// so nothing wrong is ever replayed).
struct RememberedDefinition {
  std::uint32_t hash;
  std::uint32_t identifier;
  std::uint32_t body;
  SavedPosition at;
  std::uint32_t digits;  // in RememberedFile::digits; NO_DIGITS until the body has expanded
  std::uint32_t digit_count;
};
inline constexpr std::uint32_t NO_DIGITS = UINT32_MAX;

// The whole text is kept, so that after the first expansion from a file no expansion reads it again.
struct RememberedFile {
  std::unique_ptr<unsigned char[]> text;
  std::size_t size = 0;
  std::vector<RememberedDefinition> definitions;  // the first of each identifier, in the file's order
  std::vector<std::uint32_t> slots;               // hash table: index in `definitions` + 1, 0 when free
  std::string digits;                             // what the expanded bodies spell, one after another
  bool every_definition_kept = true;              // while true, a search may go on where the last one stopped
  std::optional<FilePlace> resume;                // none: the next search starts at the beginning
  std::optional<SavedPosition> end;               // set once a search has read the whole file
};

// A file as it stood when it was read: the same file changed in place since has a new modification or
// change time, and is read again as another one, as if it were not kept.
struct FileStamp {
  std::uint64_t device;
  std::uint64_t inode;
  std::int64_t size;
  std::int64_t modified_s;
  std::int64_t modified_ns;
  std::int64_t changed_s;
  std::int64_t changed_ns;
  auto operator<=>(const FileStamp&) const = default;
};

// What one translation remembers, owned by it: files may have changed since the one before.
struct DefinitionMemory {
  // Each file is kept once, however many names reach it: "defs.qvrl", "./defs.qvrl", its links.
  std::map<FileStamp, RememberedFile> files;
  // Every name met, with the file it reached when first met; entries stay where they are while the maps grow.
  std::unordered_map<std::string, RememberedFile*> spellings;
  // The name found last.
  std::pair<const std::string, RememberedFile*>* last_recalled = nullptr;
  std::size_t text_kept = 0;
  std::size_t index_used = 0;
};

// The file kept for `path`: the one it reached when first met, or, for a name new to the run, a file kept
// under another name that it reaches and that has not changed since it was read; none otherwise.
RememberedFile* recall_file(DefinitionMemory& memory, const std::string& path);
// Reads the file open as `fd` into memory, or takes it as kept already when it is one unchanged, and keeps
// it for `path`: only a regular file that is not the output open as `output_fd` (-1: none), and none when
// the files remembered would then hold more than 64 MiB.
RememberedFile* remember_file(DefinitionMemory& memory, const std::string& path, int fd, int output_fd);
// The same for a text that stands for the file `path` reaches (io/overlay.h), of that file's size, which
// is kept under that file's stamp: every name of the file finds it.
RememberedFile* remember_text(DefinitionMemory& memory, const std::string& path, const unsigned char* text,
                              std::size_t size, int output_fd);

// Keeps the definition whose identifier, blanks removed, is `identifier` and starts at `identifier_at`;
// none once the memory set aside for the index is used up, and the file then falls back to plain searches.
std::optional<std::uint32_t> remember_definition(DefinitionMemory& memory, RememberedFile& file,
                                                 std::string_view identifier, std::uint64_t identifier_at,
                                                 const FilePlace& body);
std::optional<std::uint32_t> recall_definition(const RememberedFile& file, std::string_view identifier);

FilePlace body_place(const RememberedFile& file, std::uint32_t definition);
std::optional<std::string_view> recall_digits(const RememberedFile& file, std::uint32_t definition);
void remember_digits(DefinitionMemory& memory, RememberedFile& file, std::uint32_t definition, std::string_view digits);
