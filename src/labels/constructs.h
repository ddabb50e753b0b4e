// The notation's constructs as readers meet them: an expansion's text, a definition's identifier, a
// definition skipped. Each reports how it ended by its result and never ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/stream.h"
#include "notation.h"
#include "qvrlt.h"

// Identifiers longer than this are compared but neither remembered nor kept whole.
inline constexpr std::size_t IDENTIFIER_LIMIT = 4096;

// How a construct ended: each reader names the ends it can meet.
enum class ConstructEnd : unsigned char { closed, mark_before_location, definition_inside, end_of_input, read_failed };

// Reads the character after the one read last and moves the position over it, as translation does; a read
// error reads as the end of the input, with the stream's `failed` set.
inline int read_moving(InStream& stream) {
  const int c = read_byte(stream);
  move_position(c);
  return c;
}
// Reads up to and including `stop`, or to the end of the input; returns the last read.
int skip_moving(InStream& stream, int stop);
// The end of the input, or the read error that stands for it.
inline ConstructEnd end_of(const InStream& stream) {
  return stream.failed ? ConstructEnd::read_failed : ConstructEnd::end_of_input;
}

// "name@path*" after its opening "*": both parts blanks removed. The position shown stays at the "*";
// `closing` follows the characters read from `at` on. Ends: closed, a "*" before the "@", the end of the
// input or a read error.
struct ExpansionText {
  std::string name;
  std::string path;
  ConstructEnd end;
  SavedPosition closing;
};
ExpansionText read_expansion_text(InStream& stream, SavedPosition at);
// One part of the expansion's text, up to `stop`; a "*" ends the name too. Inline, as translation reads
// every expansion through it.
inline ConstructEnd read_expansion_part(InStream& stream, SavedPosition& at, char stop, std::string& text) {
  for (;;) {
    const int c = read_byte(stream);
    if (c == END_OF_INPUT) return end_of(stream);
    advance_position(at, c);
    if (c == stop) return ConstructEnd::closed;
    if (c == EXPANSION_MARK) return ConstructEnd::mark_before_location;
    if (!is_blank(c)) text.push_back(static_cast<char>(c));
  }
}
// The same in two steps, into the caller's texts, for a reader that acts between them: the name, then, if
// it was closed, the path; `at` becomes the closing place.
inline ConstructEnd read_expansion_name(InStream& stream, SavedPosition& at, std::string& name) {
  return read_expansion_part(stream, at, LOCATION_MARK, name);
}
inline ConstructEnd read_expansion_path(InStream& stream, SavedPosition& at, std::string& path) {
  return read_expansion_part(stream, at, EXPANSION_MARK, path);
}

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
