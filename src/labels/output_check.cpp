// Reads a source's expansions, as translation would, for the files they name, before the output is opened.
#include "labels/output_check.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_set>

#include "io/files.h"
#include "io/stream.h"
#include "kernels/kernels.h"
#include "labels/constructs.h"
#include "notation.h"
#include "qvrlt.h"

namespace {

// Small enough to stay in the processor's cache from the read to the scan.
constexpr std::size_t CHECK_BUFFER_SIZE = std::size_t{128} << 10;

// Where the last "*" of the file stands, read backwards from its end: nothing after it can be part of an
// expansion, so the scan below stops there, and the file is read once in all.
std::optional<std::uint64_t> last_expansion_mark(int fd, bool& failed) {
  struct stat info {};
  failed = ::fstat(fd, &info) != 0;
  if (failed) return std::nullopt;
  auto buffer = std::make_unique_for_overwrite<unsigned char[]>(CHECK_BUFFER_SIZE);
  for (auto end = static_cast<std::uint64_t>(info.st_size); end > 0;) {
    const std::uint64_t start = end > CHECK_BUFFER_SIZE ? end - CHECK_BUFFER_SIZE : 0;
    const auto size = static_cast<std::size_t>(end - start);
    failed = !read_at(fd, buffer.get(), size, start);
    if (failed) return std::nullopt;
    const auto* found = static_cast<const unsigned char*>(::memrchr(buffer.get(), EXPANSION_MARK, size));
    if (found != nullptr) return start + static_cast<std::size_t>(found - buffer.get());
    end = start;
  }
  return std::nullopt;
}

// Moves just past the next `stop`, or to the end of the source, a buffer at a time.
void skip_past(InStream& stream, unsigned char stop) {
  while (stream.next < stream.end || refill(stream)) {
    const void* found = std::memchr(stream.data + stream.next, stop, stream.end - stream.next);
    if (found != nullptr) {
      stream.next = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - stream.data) + 1;
      return;
    }
    stream.next = stream.end;
  }
}

// Passes over digits, layout, comments and characters translation rejects at the kernel's speed, as the
// modulus check does, and reads what comes after them.
int read_past_plain_text(InStream& stream) {
  if (stream.next < stream.end) stream.next = count_in_bulk(stream.data, stream.next, stream.end).next;
  return read_byte(stream);
}

// Reads the source as translation does, without traces or positions, past any error translation would
// stop at, looking for an expansion before `last_mark` whose definition file is `target`.
bool expands_from(InStream& source, const struct stat& target, std::uint64_t last_mark) {
  // Sources name a few definition files many times over: each is looked up once, within a bound.
  constexpr std::size_t PATHS_REMEMBERED = 256;
  std::unordered_set<std::string> other_files;
  for (int c = read_past_plain_text(source); c != END_OF_INPUT && stream_offset(source) <= last_mark + 1;
       c = read_past_plain_text(source)) {
    if (c == LINE_COMMENT) skip_past(source, LINE_FEED);
    if (c == BLOCK_COMMENT) skip_past(source, BLOCK_COMMENT);
    if (c == DEFINITION_OPEN) skip_past(source, DEFINITION_CLOSE);
    if (c != EXPANSION_MARK) continue;
    const ExpansionText text = read_expansion_text(source, {});
    if (text.end == ConstructEnd::mark_before_location) continue;  // translation stops here, the search goes on
    if (text.end != ConstructEnd::closed) return false;
    const std::string& path = text.path;
    if (path.empty() || other_files.contains(path)) continue;
    struct stat info {};
    if (stat_file(path, info) && same_file(info, target)) return true;
    if (other_files.size() < PATHS_REMEMBERED) other_files.insert(path);
  }
  return false;
}

}  // namespace

std::optional<bool> output_is_a_definition_file(const std::string& input, const std::string& output) {
  struct stat in_info {};
  struct stat out_info {};
  if (!stat_regular_file(output, out_info) || !stat_regular_file(input, in_info)) return false;
  InStream source;
  if (!open_in_stream(source, input, CHECK_BUFFER_SIZE)) return false;
  bool failed = false;
  const std::optional<std::uint64_t> last_mark = last_expansion_mark(source.fd, failed);
  const bool found = last_mark && expands_from(source, out_info, *last_mark);
  close_in_stream(source);
  if (failed || source.failed) return std::nullopt;
  return found;
}
