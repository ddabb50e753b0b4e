// The search for a label's definition in its file, which remembers what it passes for the next search.
#include "labels/definitions.h"

#include <array>
#include <cstring>

#include "kernels/kernels.h"
#include "notation.h"
#include "qvrlt.h"

namespace {

constexpr std::size_t LABEL_BUFFER_SIZE = std::size_t{1} << 16;

// Longer identifiers are compared but not remembered.
constexpr std::size_t REMEMBERED_IDENTIFIER_LIMIT = 4096;

// Compares the identifier with the name as it is read, so a long one costs no memory; `text` receives
// it, blanks removed, as far as the limit.
bool identifier_matches(InStream& file, const std::string& file_name, const std::string& name, std::string& text) {
  std::size_t matched = 0;
  bool matching = true;
  for (;;) {
    const int c = read_char(file);
    if (c == END_OF_INPUT) throw_error(307, file_name);
    if (c == IDENTIFIER_CLOSE) return matching && matched == name.size();
    if (is_blank(c)) continue;
    if (text.size() <= REMEMBERED_IDENTIFIER_LIMIT) text.push_back(static_cast<char>(c));
    if (!matching) continue;
    matching = matched < name.size() && name[matched] == static_cast<char>(c);
    ++matched;
  }
}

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
std::optional<std::uint32_t> keep_passed(RememberedFile* memory, const std::string& identifier,
                                         std::uint64_t identifier_at, const FilePlace& body) {
  if (memory == nullptr || !memory->every_definition_kept) return std::nullopt;
  if (identifier.size() > REMEMBERED_IDENTIFIER_LIMIT) {
    memory->every_definition_kept = false;
    return std::nullopt;
  }
  return remember_definition(*memory, identifier, identifier_at, body);
}

// Leaves the definition file just after the ")" of the first definition named `name`, keeping what it
// passes; returns the one found, if it could be kept.
std::optional<std::uint32_t> find_definition(InStream& file, const std::string& file_name, const std::string& name,
                                             RememberedFile* memory) {
  for (;;) {
    pass_plain_text(file);
    const int c = read_char(file);
    if (c == END_OF_INPUT) {
      if (memory != nullptr && memory->every_definition_kept) memory->end = save_position();
      mon("Label definition was not found inside file.");
      throw_error(306, file_name);
    }
    if (c == LINE_COMMENT) {
      skip_until(file, LINE_FEED);
    } else if (c == BLOCK_COMMENT) {
      skip_until(file, BLOCK_COMMENT);
    } else if (c == DEFINITION_OPEN) {
      mon("Found a label definition. Checking identifier.");
      const std::uint64_t identifier_at = stream_offset(file);
      std::string identifier;
      const bool matches = identifier_matches(file, file_name, name, identifier);
      const std::optional<std::uint32_t> kept = keep_passed(memory, identifier, identifier_at, here(file));
      if (matches) {
        mon("Identifier matches label name.");
        if (memory != nullptr && memory->every_definition_kept) memory->resume = here(file);
        return kept;
      }
      mon("Identifier does not match label name. Continuing search.");
    }
  }
}

void move_to(InStream& file, const FilePlace& place) {
  if (!seek_in_stream(file, place.offset)) fail_running_step();
  restore_position(place.at);
}

// Searches on from where the file's last search stopped, when everything before that is remembered.
std::optional<std::uint32_t> search_definition(InStream& file, const std::string& file_name, const std::string& name,
                                               RememberedFile* memory) {
  if (memory == nullptr || !memory->every_definition_kept) return find_definition(file, file_name, name, nullptr);
  if (memory->end) {
    restore_position(*memory->end);
    throw_error(306, file_name);
  }
  if (memory->resume) move_to(file, *memory->resume);
  return find_definition(file, file_name, name, memory);
}

// A remembered file is read from memory, through a view of its text.
InStream open_definition_file(const std::string& path, RememberedFile*& memory, DefinitionMemoryUse use) {
  if (memory != nullptr) return text_view(memory->text.get(), memory->size);
  InStream file;
  if (!open_in_stream(file, path, LABEL_BUFFER_SIZE)) {
    mon("Failed to open location of definition.");
    throw_error(305, path);
  }
  mon("Opened location of definition.");
  if (use.allowed) memory = remember_file(path, file.fd, use.output_fd);
  if (memory == nullptr) return file;
  close_in_stream(file);
  return text_view(memory->text.get(), memory->size);
}

}  // namespace

RecalledDefinition recall_named_definition(const std::string& path, const std::string& name, DefinitionMemoryUse use) {
  RememberedFile* const memory = use.allowed ? recall_file(path) : nullptr;
  if (memory == nullptr) return {};
  return {memory, recall_definition(*memory, name)};
}

std::optional<std::string_view> recalled_digits(const RecalledDefinition& recalled) {
  if (!recalled.definition) return std::nullopt;
  return recall_digits(*recalled.memory, *recalled.definition);
}

DefinitionBody find_definition_body(const std::string& path, const std::string& name, DefinitionMemoryUse use,
                                    const RecalledDefinition& recalled) {
  RememberedFile* memory = recalled.memory;
  DefinitionBody body;
  body.definition = recalled.definition;
  body.file = open_definition_file(path, memory, use);
  body.memory = memory;
  reset_position();
  mon("Searching for label definitions.");
  if (body.definition)
    move_to(body.file, body_place(*memory, *body.definition));
  else
    body.definition = search_definition(body.file, path, name, memory);
  return body;
}

void finish_definition_body(DefinitionBody& body, std::string digits) {
  if (body.definition) remember_digits(*body.memory, *body.definition, digits);
  close_in_stream(body.file);
}
