// The definitions a label expansion reads: "the body of definition N in file F", searched or remembered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/stream.h"
#include "labels/memory.h"

// What the expansion's caller decides: memory is used only without monitoring, whose traces of every
// search are the point, and never for the file the run writes.
struct DefinitionMemoryUse {
  DefinitionMemory* memory;  // the translation's; none when not used
  int output_fd;             // -1: none
};

// Where a body is read from: the file read up to just after its definition's ")", with the position
// there, to be read up to its ";".
struct DefinitionBody {
  InStream file;
  // Where to keep what the body spells, if it can be kept.
  DefinitionMemory* owner = nullptr;
  RememberedFile* memory = nullptr;
  std::optional<std::uint32_t> definition;
};

// A definition as the run remembers it, looked up once an expansion: its file and its place in the
// file's index, either of them none when not remembered.
struct RecalledDefinition {
  RememberedFile* memory = nullptr;
  std::optional<std::uint32_t> definition;
};
RecalledDefinition recall_named_definition(const std::string& path, const std::string& name, DefinitionMemoryUse use);
// What the body spelled at an earlier expansion, if it is remembered: it is then replayed without a search.
std::optional<std::string_view> recalled_digits(const RecalledDefinition& recalled);

// Opens the file a definition is searched in, or reads it from memory; false when it cannot be opened.
bool open_definition_body(DefinitionBody& body, const std::string& path, DefinitionMemoryUse use,
                          const RecalledDefinition& recalled);
// How the search for a definition ended: found, with the file just after its ")", no definition named so,
// an identifier not closed, or a read error.
enum class SearchEnd : unsigned char { found, not_found, identifier_unclosed, read_failed };
// Searches the opened file for the body of the definition named `name`, from the position the caller set,
// with traces as it goes.
SearchEnd find_definition_body(DefinitionBody& body, const std::string& name);

// The body was read to its ";" and spelled `digits`: keeps them, and closes the file.
void finish_definition_body(DefinitionBody& body, std::string digits);
