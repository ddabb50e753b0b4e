// The name an expansion may have meant: the identifier of the file searched closest to it.
#include <algorithm>
#include <vector>

#include "check.h"
#include "labels/constructs.h"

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
    if (smallest > limit) return limit + 1;
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return std::min(previous[b.size()], limit + 1);
}

std::optional<Suggestion> closest_identifier(const std::string& path, const std::string& name) {
  constexpr std::size_t LIMIT = 2;
  InStream file;
  if (!open_in_stream(file, path, INPUT_BUFFER_SIZE)) return std::nullopt;
  reset_position();
  std::optional<Suggestion> closest;
  std::size_t closest_distance = LIMIT + 1;
  // The definitions as the label search meets them: comments passed over, each "(" opening one.
  for (int c = read_moving(file); c != END_OF_INPUT; c = read_moving(file)) {
    if (c == LINE_COMMENT || c == BLOCK_COMMENT) {
      skip_moving(file, c == LINE_COMMENT ? LINE_FEED : BLOCK_COMMENT);
      continue;
    }
    if (c != DEFINITION_OPEN) continue;
    SavedPosition first = save_position();
    first.column = saturating_add(first.column, 1);
    std::string identifier;
    if (read_identifier(file, name, identifier).end != ConstructEnd::closed) break;
    const std::size_t distance = edit_distance(identifier, name, LIMIT);
    // Half a name changed is another name, not a typo of it.
    const bool like = distance > 0 && 2 * distance <= std::max(identifier.size(), name.size());
    if (like && distance < closest_distance) {
      closest_distance = distance;
      closest = Suggestion{identifier, first};
    }
  }
  close_in_stream(file);
  return closest;
}
