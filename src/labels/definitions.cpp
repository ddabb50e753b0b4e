// The search for a label's definition in its file, which remembers what it passes for the next search.
#include "labels/definitions.h"

#include <array>
#include <cstring>

#include "kernels/kernels.h"
#include "labels/constructs.h"
#include "notation.h"
#include "qvrlt.h"

namespace {

constexpr std::size_t LABEL_BUFFER_SIZE = std::size_t{1} << 16;

// What the search gives a meaning to; everything else it only counts.
constexpr std::array<bool, 256> SEARCH_OPENERS = [] {
  std::array<bool, 256> opens{};
  opens[LINE_COMMENT] = opens[BLOCK_COMMENT] = opens[DEFINITION_OPEN] = true;
  return opens;
}();

// True when one of the eight bytes of `word` is `wanted`.
constexpr bool holds(std::uint64_t word, unsigned char wanted) {
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  const std::uint64_t x = word ^ (ONES * wanted);
  return ((x - ONES) & ~x & (ONES << 7)) != 0;
}

// Passes over the buffered characters before the next one the search acts on, eight at a time.
void pass_plain_text(InStream& file) {
  const unsigned char* const data = file.data;
  std::size_t at = file.next;
  for (std::uint64_t word; file.end - at >= 8; at += 8) {
    std::memcpy(&word, data + at, 8);
    if (holds(word, LINE_COMMENT) || holds(word, BLOCK_COMMENT) || holds(word, DEFINITION_OPEN)) break;
  }
  while (at < file.end && !SEARCH_OPENERS[data[at]]) ++at;
  move_position(stretch_over(data, file.next, at));
  file.next = at;
}

FilePlace here(const InStream& file) { return {stream_offset(file), save_position()}; }

// Keeps the definition just read when every one before it was kept too, so that the first of each
// identifier is the one remembered.
std::optional<std::uint32_t> keep_passed(DefinitionMemory* owner, RememberedFile* memory, const std::string& identifier,
                                         std::uint64_t identifier_at, const FilePlace& body) {
  if (memory == nullptr || !memory->every_definition_kept) return std::nullopt;
  if (identifier.size() > IDENTIFIER_LIMIT) {
    memory->every_definition_kept = false;
    return std::nullopt;
  }
  return remember_definition(*owner, *memory, identifier, identifier_at, body);
}

// Leaves the definition file just after the ")" of the first definition named `name`, keeping what it
// passes; `body.definition` is then the one found, if it could be kept.
SearchEnd find_definition(DefinitionBody& body, const std::string& name, RememberedFile* memory) {
  InStream& file = body.file;
  for (;;) {
    pass_plain_text(file);
    const int c = read_moving(file);
    if (c == END_OF_INPUT) {
      if (file.failed) return SearchEnd::read_failed;
      if (memory != nullptr && memory->every_definition_kept) memory->end = save_position();
      mon("Label definition was not found inside file.");
      return SearchEnd::not_found;
    }
    if (c == LINE_COMMENT || c == BLOCK_COMMENT) {
      if (skip_moving(file, c == LINE_COMMENT ? LINE_FEED : BLOCK_COMMENT) == END_OF_INPUT && file.failed)
        return SearchEnd::read_failed;
    } else if (c == DEFINITION_OPEN) {
      mon("Found a label definition. Checking identifier.");
      const std::uint64_t identifier_at = stream_offset(file);
      std::string identifier;
      const IdentifierRead read = read_identifier(file, name, identifier);
      if (read.end == ConstructEnd::read_failed) return SearchEnd::read_failed;
      if (read.end != ConstructEnd::closed) return SearchEnd::identifier_unclosed;
      const std::optional<std::uint32_t> kept = keep_passed(body.owner, memory, identifier, identifier_at, here(file));
      if (read.matches) {
        mon("Identifier matches label name.");
        if (memory != nullptr && memory->every_definition_kept) memory->resume = here(file);
        body.definition = kept;
        return SearchEnd::found;
      }
      mon("Identifier does not match label name. Continuing search.");
    }
  }
}

bool move_to(InStream& file, const FilePlace& place) {
  if (!seek_in_stream(file, place.offset)) return false;
  restore_position(place.at);
  return true;
}

// Searches on from where the file's last search stopped, when everything before that is remembered.
SearchEnd search_definition(DefinitionBody& body, const std::string& name, RememberedFile* memory) {
  if (memory == nullptr || !memory->every_definition_kept) return find_definition(body, name, nullptr);
  if (memory->end) {
    restore_position(*memory->end);
    return SearchEnd::not_found;
  }
  if (memory->resume && !move_to(body.file, *memory->resume)) return SearchEnd::read_failed;
  return find_definition(body, name, memory);
}

// A remembered file is read from memory, through a view of its text.
bool open_definition_file(const std::string& path, InStream& file, RememberedFile*& memory, DefinitionMemoryUse use) {
  if (memory != nullptr) {
    file = text_view(memory->text.get(), memory->size);
    return true;
  }
  if (!open_in_stream(file, path, LABEL_BUFFER_SIZE)) {
    mon("Failed to open location of definition.");
    return false;
  }
  mon("Opened location of definition.");
  // A text standing for the file is a view already, with no descriptor to read it through.
  if (use.memory != nullptr)
    memory = file.fd >= 0 ? remember_file(*use.memory, path, file.fd, use.output_fd)
                          : remember_text(*use.memory, path, file.data, file.end, use.output_fd);
  if (memory == nullptr) return true;
  close_in_stream(file);
  file = text_view(memory->text.get(), memory->size);
  return true;
}

}  // namespace

RecalledDefinition recall_named_definition(const std::string& path, const std::string& name, DefinitionMemoryUse use) {
  RememberedFile* const memory = use.memory != nullptr ? recall_file(*use.memory, path) : nullptr;
  if (memory == nullptr) return {};
  return {memory, recall_definition(*memory, name)};
}

std::optional<std::string_view> recalled_digits(const RecalledDefinition& recalled) {
  if (!recalled.definition) return std::nullopt;
  return recall_digits(*recalled.memory, *recalled.definition);
}

bool open_definition_body(DefinitionBody& body, const std::string& path, DefinitionMemoryUse use,
                          const RecalledDefinition& recalled) {
  body.owner = use.memory;
  body.memory = recalled.memory;
  body.definition = recalled.definition;
  return open_definition_file(path, body.file, body.memory, use);
}

SearchEnd find_definition_body(DefinitionBody& body, const std::string& name) {
  mon("Searching for label definitions.");
  if (!body.definition) return search_definition(body, name, body.memory);
  return move_to(body.file, body_place(*body.memory, *body.definition)) ? SearchEnd::found : SearchEnd::read_failed;
}

void finish_definition_body(DefinitionBody& body, std::string digits) {
  if (body.definition) remember_digits(*body.owner, *body.memory, *body.definition, digits);
  close_in_stream(body.file);
}
