// The bulk entry points: runs of the source packed or counted by the chosen kernel, and reverse lines.
#include <algorithm>
#include <array>
#include <cstring>

#include "kernels/kernels.h"
#include "notation.h"

namespace {

// The stretch data[start, scan.next) of a kernel's run, from the line feeds it counted.
Stretch stretch_of(const unsigned char* data, std::size_t start, Scan scan) {
  const std::size_t end = scan.next;
  if (end - start <= 1) return {end - start, end == start ? 0 : data[start]};
  // A line feed in the last slot only moves the character after it, which has not been read yet.
  if (data[end - 1] == LINE_FEED) {
    --scan.newlines;
    while (scan.newlines > 0 && data[--scan.last_newline] != LINE_FEED) {
    }
  }
  const std::size_t line_start = scan.newlines > 0 ? scan.last_newline : start;
  return {end - start, data[start], scan.newlines, static_cast<std::int64_t>(end - 1 - line_start), data[end - 1]};
}

}  // namespace

Stretch stretch_over(const unsigned char* data, std::size_t start, std::size_t end) {
  if (start == end) return {};
  const void* found = ::memrchr(data + start, LINE_FEED, end - 1 - start);
  const std::size_t line_start =
      found != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - data) : start;
  const auto newlines = found != nullptr ? std::count(data + start, data + line_start + 1, LINE_FEED) : 0;
  return {end - start, data[start], newlines, static_cast<std::int64_t>(end - 1 - line_start), data[end - 1]};
}

PackRun pack_in_bulk(const unsigned char* data, std::size_t next, std::size_t end, PackerState packer,
                     PackedOutput& out) {
  Scan scan{next};
  chosen_kernel().pack(data, end, scan, packer, out);
  return {scan.next, stretch_of(data, next, scan), packer};
}

CountRun count_in_bulk(const unsigned char* data, std::size_t next, std::size_t end) {
  Scan scan{next};
  const std::uint64_t digits = chosen_kernel().count(data, end, scan);
  return {scan.next, stretch_of(data, next, scan), digits};
}

namespace {

using ReverseLine = std::array<char, REVERSE_LINE_LENGTH>;

constexpr std::array<ReverseLine, 256> REVERSE_LINES = [] {
  std::array<ReverseLine, 256> lines{};
  for (unsigned value = 0; value < 256; ++value) {
    for (unsigned bit = 0; bit < 8; ++bit) lines[value][bit] = (value >> (7 - bit) & 1U) ? DIGIT_ONE : DIGIT_ZERO;
    lines[value][8] = LINE_FEED;
  }
  return lines;
}();

// Each line padded to 16 bytes, so one 16-byte copy writes it; the next line overwrites the padding.
using PaddedLine = std::array<char, REVERSE_LINE_LENGTH + REVERSE_PADDING>;

constexpr std::array<PaddedLine, 256> PADDED_LINES = [] {
  std::array<PaddedLine, 256> lines{};
  for (unsigned value = 0; value < 256; ++value)
    for (unsigned i = 0; i < REVERSE_LINE_LENGTH; ++i) lines[value][i] = REVERSE_LINES[value][i];
  return lines;
}();

// The leading bytes of from[0, count) whose lines the processor's vectors write whole; none without such a path.
std::size_t reverse_in_bulk([[maybe_unused]] const unsigned char* from, [[maybe_unused]] std::size_t count,
                            [[maybe_unused]] unsigned char* to) {
#if defined(__aarch64__)
  return reverse_sixteens_neon(from, count, to);
#else
  return 0;
#endif
}

}  // namespace

std::string_view reverse_line(unsigned char value) { return {REVERSE_LINES[value].data(), REVERSE_LINE_LENGTH}; }

void reverse_lines(const unsigned char* from, std::size_t count, unsigned char* to) {
  for (std::size_t i = reverse_in_bulk(from, count, to); i < count; ++i)
    std::memcpy(to + REVERSE_LINE_LENGTH * i, PADDED_LINES[from[i]].data(), sizeof(PaddedLine));
}
