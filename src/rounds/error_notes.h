// What qvrlt-check and qvrlt-lsp say besides an error: the name an expansion may have meant, where label
// paths start, what a rejected character says of its file, and the definitions of a file as the search meets
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvrlt.h"

inline constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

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

// A note of an error, besides the one of its expansion.
struct ErrorNote {
  std::string path;                 // of the file it stands in, as the expansion names it; empty for the source
  std::optional<SavedPosition> at;  // none: at the error's own place
  std::string message;
};
// The name the expansion of error 306 may have meant, and where the label paths of error 305 start; `source`
// is the name the source is read under.
std::vector<ErrorNote> error_notes(const ErrorReport& error, const std::string& source);
// What a rejected `character` at `at_line`, `at_column` says of its file, `stream` holding what follows it:
// a byte order mark, or carriage returns as line ends.
std::optional<std::string> rejected_character_hint(int character, std::int32_t at_line, std::int32_t at_column,
                                                   InStream& stream);
