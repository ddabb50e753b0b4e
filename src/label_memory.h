// What a run remembers of label definition files, so repeated expansions neither reopen nor rescan them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "qvrlt.h"

// A definition a search passed: where its body starts, and what the body spells once it has expanded
// without an error (errors end the program, so nothing wrong is ever replayed).
struct NotedDefinition {
  std::uint64_t body_offset;
  SavedPosition at;  // the position of its ")"
  std::optional<std::string> digits;
};

struct NotedPlace {
  std::uint64_t offset;
  SavedPosition at;
};

// The whole text is kept, so that after the first expansion from a file no expansion reads it again.
struct NotedFile {
  std::unique_ptr<unsigned char[]> text;
  std::size_t size = 0;
  std::unordered_map<std::string, NotedDefinition> definitions;  // the first of each identifier
  bool every_definition_noted = true;  // while true, a search may go on where the last one stopped
  std::optional<NotedPlace> resume;    // none: the next search starts at the beginning
  std::optional<SavedPosition> end;    // set once a search has read the whole file
};

// Only a regular file that is not this run's output is remembered, and never while monitoring, whose
// traces of every search are the point; none when it is too large for what is left of the memory.
NotedFile* noted_file(const std::string& path);
NotedFile* note_file(const std::string& path, int fd);

// None once the memory set aside for notes is used up; the file then falls back to plain searches.
NotedDefinition* note_definition(NotedFile& file, const std::string& identifier, const NotedPlace& body);
void note_digits(NotedDefinition& definition, std::string digits);

NotedDefinition* find_note(NotedFile& file, const std::string& identifier);

// A run starts with nothing remembered: files may have changed since the last one.
void forget_notes();
