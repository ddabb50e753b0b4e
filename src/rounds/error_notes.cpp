// The notes of an error: the name an expansion may have meant, from the definitions of a file as the label
// search meets them, where label paths start, and what a rejected character says.
#include "rounds/error_notes.h"

#include <unistd.h>

#include <algorithm>

#include "io/escape.h"
#include "io/files.h"
#include "io/overlay.h"
#include "labels/constructs.h"

namespace {

// Gives the next byte without taking it: `next` stays where it is, and the buffer is refilled only
// once it is used up.
int peek(InStream& stream) {
  if (stream.next == stream.end && !refill(stream)) return END_OF_INPUT;
  return stream.data[stream.next];
}

}  // namespace

// Fills the table row by row: `previous[j]` is the cost of turning the characters of `a` taken so
// far into the first j of `b`. Lengths too far apart settle it at once, as an edit changes the
// length by one at most. "ab" to "ba" costs 1: the swap gives `before[0]` + 1, where the other
// edits come to 2.
std::size_t edit_distance(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t longer = std::max(a.size(), b.size());
  if (longer - std::min(a.size(), b.size()) > limit) return limit + 1;
  // Three rows of the table: two back, one back and this one, for the swap of two neighbours.
  std::vector<std::size_t> before(b.size() + 1);
  std::vector<std::size_t> previous(b.size() + 1);
  std::vector<std::size_t> current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    std::size_t smallest = current[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        current[j] = std::min(current[j], before[j - 2] + 1);
      smallest = std::min(smallest, current[j]);
    }
    // Later rows cannot come back under the limit. A swap reaches back over this row, but a row's
    // smallest is at most one above that of the row before, so the swap's own edit takes it past
    // the limit too.
    if (smallest > limit) return limit + 1;
    // The finished row ends up in `previous`, where the result is read; `current` gets the oldest
    // storage, which the next pass overwrites.
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return std::min(previous[b.size()], limit + 1);
}

// The position is kept outside `file`, so the walk resets it first, and `visit` must not move it.
// After an identifier the loop goes on into the body: a "(" there is visited too, while one in a
// comment is skipped.
bool visit_definitions(InStream& file, const std::function<void(const std::string&, const SavedPosition&)>& visit) {
  reset_position();
  for (int c = read_moving(file); c != END_OF_INPUT; c = read_moving(file)) {
    if (c == LINE_COMMENT || c == BLOCK_COMMENT) {
      skip_moving(file, c == LINE_COMMENT ? LINE_FEED : BLOCK_COMMENT);
      continue;
    }
    if (c != DEFINITION_OPEN) continue;
    const SavedPosition opening = save_position();
    std::string identifier;
    if (read_identifier(file, {}, identifier).end != ConstructEnd::closed) return false;
    visit(identifier, opening);
  }
  return true;
}

std::optional<Suggestion> closest_identifier(const std::string& path, const std::string& name) {
  constexpr std::size_t LIMIT = 2;
  // Only what can be read again: a FIFO gave its text to the search.
  struct stat info {};
  if (overlaid_text(path) == nullptr && !stat_regular_file(path, info)) return std::nullopt;
  InStream file;
  if (!open_in_stream(file, path, INPUT_BUFFER_SIZE)) return std::nullopt;
  std::optional<Suggestion> closest;
  // A distance past the limit comes back as this same value, so such a name fails the strict
  // comparison below, as does a later one that only equals the closest.
  std::size_t closest_distance = LIMIT + 1;
  visit_definitions(file, [&](const std::string& identifier, const SavedPosition& opening) {
    const std::size_t distance = edit_distance(identifier, name, LIMIT);
    // Half a name changed is another name, not a typo of it.
    const bool like = distance > 0 && 2 * distance <= std::max(identifier.size(), name.size());
    // With 2 edits, names of 3 characters are not alike (4 > 3), names of 4 are.
    if (!like || distance >= closest_distance) return;
    closest_distance = distance;
    SavedPosition first = opening;
    first.column = saturating_add(first.column, 1);
    closest = Suggestion{identifier, first};
  });
  close_in_stream(file);
  return closest;
}

std::vector<ErrorNote> error_notes(const ErrorReport& error, const std::string& source) {
  std::vector<ErrorNote> notes;
  const Expansion* expansion = error.expansion;
  if (expansion == nullptr) return notes;
  if (error.code == 306) {
    // An empty path means the source, which has to be opened under `source`; the note itself keeps
    // the empty path.
    const std::string& path = expansion->path.empty() ? source : expansion->path;
    if (const std::optional<Suggestion> near = closest_identifier(path, expansion->name))
      notes.push_back({expansion->path, near->at, "did you mean \"" + shown_in_hex(near->identifier) + "\"?"});
  }
  if (error.code == 305 && !expansion->path.empty() && !expansion->path.starts_with('/')) {
    char directory[4096];
    if (::getcwd(directory, sizeof directory) != nullptr)
      notes.push_back(
          {{}, std::nullopt, "label paths are taken from the working directory " + shown_in_hex(directory)});
  }
  return notes;
}

std::optional<std::string> rejected_character_hint(int character, std::int32_t at_line, std::int32_t at_column,
                                                   InStream& stream) {
  const auto mark = [](std::size_t i) { return static_cast<unsigned char>(BYTE_ORDER_MARK[i]); };
  // The first byte is already taken, so the other two are looked for in the buffer, without a
  // refill.
  if (character == mark(0) && at_line == 1 && at_column == 1 && stream.end - stream.next >= 2 &&
      stream.data[stream.next] == mark(1) && stream.data[stream.next + 1] == mark(2))
    return "the file starts with a UTF-8 byte order mark";
  if (character == '\r')
    return peek(stream) == LINE_FEED ? "the file has Windows line ends" : "the file has carriage returns as line ends";
  return std::nullopt;
}
