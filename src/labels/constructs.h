// The notation's constructs as readers meet them: an expansion's text, a definition's identifier, a
// definition skipped. Each reports how it ended by its result and never ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/stream.h"
#include "qvrlt.h"

// Identifiers longer than this are compared but neither remembered nor kept whole.
inline constexpr std::size_t IDENTIFIER_LIMIT = 4096;

// How a construct ended: each reader names the ends it can meet.
enum class ConstructEnd : unsigned char { closed, mark_before_location, definition_inside, end_of_input, read_failed };

// Reads the character after the one read last and moves the position over it, as translation does; a read
// error reads as the end of the input, with the stream's `failed` set.
int read_moving(InStream& stream);
// Reads up to and including `stop`, or to the end of the input; returns the last read.
int skip_moving(InStream& stream, int stop);
// The end of the input, or the read error that stands for it.
inline ConstructEnd end_of(const InStream& stream) {
  return stream.failed ? ConstructEnd::read_failed : ConstructEnd::end_of_input;
}

// "name@path*" after its opening "*": both parts blanks removed, at most `kept` characters of each. The
// position shown stays at the "*"; `closing` follows the characters read from `at` on. Ends: closed, a "*"
// before the "@", the end of the input or a read error.
struct ExpansionText {
  std::string name;
  std::string path;
  ConstructEnd end;
  SavedPosition closing;
};
ExpansionText read_expansion_text(InStream& stream, SavedPosition at, std::size_t kept = SIZE_MAX);
// The same in two steps, for a reader that acts between them: the name, then, if it was closed, the path.
ExpansionText read_expansion_name(InStream& stream, SavedPosition at, std::size_t kept = SIZE_MAX);
void read_expansion_path(InStream& stream, ExpansionText& text, std::size_t kept = SIZE_MAX);

// A definition's identifier after its "(", up to its ")", compared with `name` as it is read so a long one
// costs no memory; `identifier` receives it, blanks removed, as far as IDENTIFIER_LIMIT + 1 characters.
// The position moves over it. Ends: closed, the end of the input or a read error.
struct IdentifierRead {
  ConstructEnd end;
  bool matches;
};
IdentifierRead read_identifier(InStream& stream, std::string_view name, std::string& identifier);

// A definition translation skips, after its "(": up to the first ";", wherever it stands. The identifier
// is known when its ")" came first; `semicolon_in_comment` is the place of that ";" when an expansion of
// the body would take it as part of a comment. The position moves over it. Ends: closed, a "(" inside,
// the end of the input or a read error.
struct DefinitionSkip {
  ConstructEnd end;
  std::optional<std::string> identifier;
  std::optional<SavedPosition> semicolon_in_comment;
};
DefinitionSkip skip_definition_text(InStream& stream);
