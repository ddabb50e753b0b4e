// Reads a source's expansions, as translation would, for the files they name, before the output is opened.
#include "labels/output_check.h"

#include <climits>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "io/files.h"
#include "io/stream.h"
#include "notation.h"
#include "qvrlt.h"

namespace {

void skip_bytes_until(InStream& stream, int stop) {
  int c;
  do c = read_byte(stream);
  while (c != stop && c != END_OF_INPUT);
}

bool holds_byte(InStream& stream, unsigned char wanted) {
  while (stream.next < stream.end || refill(stream)) {
    if (std::memchr(stream.data + stream.next, wanted, stream.end - stream.next) != nullptr) return true;
    stream.next = stream.end;
  }
  return false;
}

// The path of an expansion, read as translation reads it; none when the source ends first. A path
// longer than any the system accepts is kept only as far as needed to know it names no file.
std::optional<std::string> read_expansion_path(InStream& stream) {
  std::string path;
  for (int c = read_byte(stream); c != EXPANSION_MARK; c = read_byte(stream)) {
    if (c == END_OF_INPUT) return std::nullopt;
    if (!is_blank(c) && path.size() <= PATH_MAX) path.push_back(static_cast<char>(c));
  }
  return path;
}

// Reads the source as translation does, without traces or positions, past any error translation would
// stop at, looking for an expansion whose definition file is `target`.
bool expands_from(InStream& source, const struct stat& target) {
  // Sources name a few definition files many times over: each is looked up once, within a bound.
  constexpr std::size_t PATHS_REMEMBERED = 256;
  std::unordered_set<std::string> other_files;
  for (int c = read_byte(source); c != END_OF_INPUT; c = read_byte(source)) {
    if (c == LINE_COMMENT) skip_bytes_until(source, LINE_FEED);
    if (c == BLOCK_COMMENT) skip_bytes_until(source, BLOCK_COMMENT);
    if (c == DEFINITION_OPEN) skip_bytes_until(source, DEFINITION_CLOSE);
    if (c != EXPANSION_MARK) continue;
    do c = read_byte(source);
    while (c != LOCATION_MARK && c != EXPANSION_MARK && c != END_OF_INPUT);
    if (c != LOCATION_MARK) continue;  // no name: translation stops here, the search goes on after it
    const std::optional<std::string> path = read_expansion_path(source);
    if (!path) return false;
    if (path->empty() || other_files.contains(*path)) continue;
    struct stat info {};
    if (stat_file(*path, info) && same_file(info, target)) return true;
    if (other_files.size() < PATHS_REMEMBERED) other_files.insert(*path);
  }
  return false;
}

}  // namespace

bool output_is_a_definition_file(const std::string& input, const std::string& output) {
  struct stat in_info {};
  struct stat out_info {};
  if (!stat_regular_file(output, out_info) || !stat_regular_file(input, in_info)) return false;
  InStream source;
  if (!open_in_stream(source, input, INPUT_BUFFER_SIZE)) return false;
  // Most large sources hold no expansion at all; a plain search for "*" rules them out quickly.
  const bool found =
      holds_byte(source, EXPANSION_MARK) && seek_in_stream(source, 0) && expands_from(source, out_info);
  close_in_stream(source);
  if (source.failed) fail_running_step();
  return found;
}
