// qvrlt-lsp's outline of a text: its definitions and expansions, read with the translator's own readers of
// each construct, as translation meets them.
#include "labels/constructs.h"
#include "lsp/lsp.h"

namespace {

TextPlace place_of(const SavedPosition& at) { return {at.line, at.column}; }

// A definition whose ")" came before its ";" has a name; one that ended otherwise is translation's error.
void read_definition(InStream& stream, std::vector<Construct>& found) {
  const SavedPosition opening = save_position();
  DefinitionSkip skip = skip_definition_text(stream);
  if (skip.end != ConstructEnd::closed || !skip.identifier) return;
  found.push_back(
      {ConstructKind::definition, std::move(*skip.identifier), {}, place_of(opening), place_of(save_position())});
}

void read_expansion(InStream& stream, std::vector<Construct>& found) {
  const SavedPosition opening = save_position();
  ExpansionText text = read_expansion_text(stream, opening);
  restore_position(text.closing);
  if (text.end != ConstructEnd::closed) return;
  found.push_back({ConstructKind::expansion, std::move(text.name), std::move(text.path), place_of(opening),
                   place_of(text.closing)});
}

}  // namespace

std::vector<Construct> constructs_of(std::string_view text) {
  std::vector<Construct> found;
  InStream stream = text_view(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  reset_position();
  for (int c = read_moving(stream); c != END_OF_INPUT; c = read_moving(stream)) {
    if (c == LINE_COMMENT)
      skip_moving(stream, LINE_FEED);
    else if (c == BLOCK_COMMENT)
      skip_moving(stream, BLOCK_COMMENT);
    else if (c == DEFINITION_OPEN)
      read_definition(stream, found);
    else if (c == EXPANSION_MARK)
      read_expansion(stream, found);
  }
  return found;
}
