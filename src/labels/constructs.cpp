// Readers of the notation's constructs, written with the notation's names and reporting by their results.
#include "labels/constructs.h"

#include "notation.h"

// A read error also comes back as END_OF_INPUT, so a caller that must tell the two apart asks
// end_of(stream).
int skip_moving(InStream& stream, int stop) {
  for (int c = read_moving(stream);; c = read_moving(stream))
    if (c == stop || c == END_OF_INPUT) return c;
}

ExpansionText read_expansion_text(InStream& stream, SavedPosition at) {
  ExpansionText text{{}, {}, ConstructEnd::closed, at};
  text.end = read_expansion_name(stream, text.closing, text.name);
  // The path is read only after a name closed by its "@"; otherwise it stays empty and the name's
  // end is the one reported.
  if (text.end == ConstructEnd::closed) text.end = read_expansion_path(stream, text.closing, text.path);
  return text;
}

IdentifierRead read_identifier(InStream& stream, std::string_view name, std::string& identifier) {
  std::size_t matched = 0;
  bool matching = true;
  for (;;) {
    const int c = read_moving(stream);
    if (c == END_OF_INPUT) return {end_of(stream), false};
    // Both tests are needed: against the name "ab", "abc" fails at its third character, while "a"
    // matches as far as it goes but leaves matched at 1 instead of 2.
    if (c == IDENTIFIER_CLOSE) return {ConstructEnd::closed, matching && matched == name.size()};
    if (is_blank(c)) continue;
    // Growth stops at IDENTIFIER_LIMIT + 1 characters, one too many on purpose, so that the size
    // shows an identifier over the limit. The text is appended to, so the caller passes an empty
    // string.
    if (identifier.size() <= IDENTIFIER_LIMIT) identifier.push_back(static_cast<char>(c));
    if (!matching) continue;
    matching = matched < name.size() && name[matched] == static_cast<char>(c);
    ++matched;
  }
}

namespace {

// Where the skip stands in the definition, as an expansion of it would read the body.
enum class Reading : unsigned char { identifier, body, line_comment, block_comment };

Reading next_reading(Reading reading, int c) {
  switch (reading) {
    // Comment marks have no effect before the ")"; they count as characters of the identifier.
    case Reading::identifier: return c == IDENTIFIER_CLOSE ? Reading::body : reading;
    case Reading::body:
      if (c == LINE_COMMENT) return Reading::line_comment;
      return c == BLOCK_COMMENT ? Reading::block_comment : reading;
    case Reading::line_comment: return c == LINE_FEED ? Reading::body : reading;
    case Reading::block_comment: return c == BLOCK_COMMENT ? Reading::body : reading;
  }
  return reading;
}

}  // namespace

DefinitionSkip skip_definition_text(InStream& stream) {
  DefinitionSkip skip{ConstructEnd::closed, std::string(), std::nullopt};
  Reading reading = Reading::identifier;
  for (;;) {
    const int c = read_moving(stream);
    // Tested before the state is looked at, so a ";" inside a comment ends the skip as well.
    if (c == DEFINITION_CLOSE) {
      // No ")" came, so what was gathered is not an identifier.
      if (reading == Reading::identifier) skip.identifier.reset();
      if (reading == Reading::line_comment || reading == Reading::block_comment)
        skip.semicolon_in_comment = save_position();
      return skip;
    }
    // This too holds in any state, even within a comment.
    if (c == DEFINITION_OPEN) return {ConstructEnd::definition_inside, std::nullopt, std::nullopt};
    if (c == END_OF_INPUT) return {end_of(stream), std::nullopt, std::nullopt};
    if (reading == Reading::identifier && c != IDENTIFIER_CLOSE && !is_blank(c) &&
        skip.identifier->size() <= IDENTIFIER_LIMIT)
      skip.identifier->push_back(static_cast<char>(c));
    // The state moves on last, so each character is judged by the state it was met in.
    reading = next_reading(reading, c);
  }
}
