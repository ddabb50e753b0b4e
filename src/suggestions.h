// The name an expansion may have meant: the definitions of a file as the label search meets them, and the
// closest of their identifiers. Shared by qvrlt-check and qvrlt-lsp.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "qvrlt.h"

// Edits (insertions, deletions, substitutions, swaps of two neighbours) that turn `a` into `b`, counted up
// to `limit` + 1.
std::size_t edit_distance(std::string_view a, std::string_view b, std::size_t limit);
// The identifier of the file named `path` closest to `name`, at most two edits away and no more than half
// the longer of the two, with the place of its first character; the first in the file on a tie.
struct Suggestion {
  std::string identifier;
  SavedPosition at;
};
std::optional<Suggestion> closest_identifier(const std::string& path, const std::string& name);
// Tells `visit` of each definition the label search meets in `file`, from its start: the identifier (blanks
// removed, IDENTIFIER_LIMIT + 1 characters at most) and the place of its "("; false when an identifier is
// left open, where the search stops.
bool visit_definitions(InStream& file, const std::function<void(const std::string&, const SavedPosition&)>& visit);
