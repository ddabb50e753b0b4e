// What a run remembers of label definition files, so repeated expansions neither reopen nor rescan them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "qvrlt.h"

// A place in a definition file: its offset, and the position there.
struct FilePlace {
  std::uint64_t offset;
  SavedPosition at;
};

// A definition a search passed: where its body starts, just after its ")", and what the body spells once it
// has expanded without an error (errors end the program, so nothing wrong is ever replayed).
struct RememberedDefinition {
  FilePlace body;
  std::optional<std::string> digits;
};

// The whole text is kept, so that after the first expansion from a file no expansion reads it again.
struct RememberedFile {
  std::unique_ptr<unsigned char[]> text;
  std::size_t size = 0;
  std::unordered_map<std::string, RememberedDefinition> definitions;  // the first of each identifier
  bool every_definition_kept = true;  // while true, a search may go on where the last one stopped
  std::optional<FilePlace> resume;    // none: the next search starts at the beginning
  std::optional<SavedPosition> end;   // set once a search has read the whole file
};

// The file remembered under `path`, if any.
RememberedFile* recall_file(const std::string& path);
// Reads the file open as `fd` into memory: only a regular file that is not the output open as `output_fd`
// (-1: none), and none when it is too large for what is left of the memory.
RememberedFile* remember_file(const std::string& path, int fd, int output_fd);

// None once the memory set aside is used up; the file then falls back to plain searches.
RememberedDefinition* remember_definition(RememberedFile& file, const std::string& identifier, const FilePlace& body);
void remember_digits(RememberedDefinition& definition, std::string digits);

RememberedDefinition* recall_definition(RememberedFile& file, const std::string& identifier);

// A run starts with nothing remembered: files may have changed since the last one.
void forget_definition_files();
