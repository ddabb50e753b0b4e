// The bulk paths of translation, the modulus check and reverse lines, and the kernels that need no instruction set.
#include "kernels.h"

#include <algorithm>
#include <cstring>

#include "notation.h"

namespace {

// Moves the position over data[start, scan.next) as reading the characters one by one would have.
void settle_position(const unsigned char* data, std::size_t start, Scan scan) {
  const std::size_t end = scan.next;
  if (end == start) return;
  move_position(data[start]);
  if (end - start == 1) return;
  // A line feed in the last slot only moves the character after it, which has not been read yet.
  if (data[end - 1] == LINE_FEED) {
    --scan.newlines;
    while (scan.newlines > 0 && data[--scan.last_newline] != LINE_FEED) {
    }
  }
  const std::size_t line_start = scan.newlines > 0 ? scan.last_newline : start;
  move_position_in_bulk(scan.newlines, static_cast<std::int64_t>(end - 1 - line_start), data[end - 1]);
}

}  // namespace

void pack_digits_and_write_bytes(InStream& in, OutStream& out) {
  const unsigned char* const data = in.buffer.get();
  const std::size_t start = in.next;
  Scan scan{start};
  PackerState packer = packer_state();
  chosen_kernel().pack(data, in.end, scan, packer, out);
  set_packer_state(packer);
  in.next = scan.next;
  settle_position(data, start, scan);
}

std::uint64_t count_plain_digits(InStream& in) {
  const unsigned char* const data = in.buffer.get();
  const std::size_t start = in.next;
  Scan scan{start};
  const std::uint64_t digits = chosen_kernel().count(data, in.end, scan);
  in.next = scan.next;
  settle_position(data, start, scan);
  return digits;
}

std::size_t reverse_in_bulk([[maybe_unused]] const unsigned char* from, [[maybe_unused]] std::size_t count,
                            [[maybe_unused]] unsigned char* to) {
#if defined(__aarch64__)
  return reverse_sixteens_neon(from, count, to);
#else
  return 0;
#endif
}

namespace {

// Each line padded to 16 bytes, so one 16-byte copy writes it; the next line overwrites the padding.
using PaddedLine = std::array<char, 16>;
static_assert(sizeof(PaddedLine) - 9 == REVERSE_SLACK);

constexpr std::array<PaddedLine, 256> PADDED_LINES = [] {
  std::array<PaddedLine, 256> lines{};
  for (unsigned value = 0; value < 256; ++value)
    for (unsigned i = 0; i < 9; ++i) lines[value][i] = REVERSE_LINES[value][i];
  return lines;
}();

}  // namespace

void put_reverse_lines(const unsigned char* from, std::size_t count, unsigned char* to) {
  for (std::size_t i = reverse_in_bulk(from, count, to); i < count; ++i)
    std::memcpy(to + 9 * i, PADDED_LINES[from[i]].data(), sizeof(PaddedLine));
}

void write_reverse_lines(const unsigned char* from, std::size_t count, OutStream& out) {
  while (count > 0) {
    if (out.capacity - out.length < 9 + REVERSE_SLACK) flush_out_stream(out);
    const std::size_t taken = std::min(count, (out.capacity - out.length - REVERSE_SLACK) / 9);
    put_reverse_lines(from, taken, out.buffer.get() + out.length);
    out.length += 9 * taken;
    from += taken;
    count -= taken;
  }
}

bool always() { return true; }

bool never() { return false; }

// Leaves every character to the per-character path, as monitoring does.
void pack_no_digits(const unsigned char*, std::size_t, Scan&, PackerState&, OutStream&) {}

std::uint64_t count_no_digits(const unsigned char*, std::size_t, Scan&) { return 0; }

// Packs digits one at a time; the reference of the block kernels and what they use for a buffer's tail.
void pack_digits_scalar(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer,
                        OutStream& out) {
  unsigned bits = packer.byte;
  unsigned count = packer.position;
  std::size_t i = scan.next;
  for (; i < end; ++i) {
    const unsigned char c = data[i];
    const CharClass kind = CHAR_CLASSES[c];
    if (kind == DIGIT) {
      bits = bits << 1 | (c & 1U);
      if (++count == 8) {
        write_byte(out, static_cast<unsigned char>(bits));
        bits = 0;
        count = 0;
      }
    } else if (kind == NEWLINE) {
      ++scan.newlines;
      scan.last_newline = i;
    } else if (!is_plain(kind)) {
      break;
    }
  }
  scan.next = i;
  packer = {static_cast<std::uint8_t>(bits), static_cast<std::uint16_t>(count)};
}

std::uint64_t count_digits_scalar(const unsigned char* data, std::size_t end, Scan& scan) {
  std::uint64_t digits = 0;
  std::size_t i = scan.next;
  for (; i < end; ++i) {
    const unsigned char c = data[i];
    const CharClass kind = CHAR_CLASSES[c];
    if (kind == OPENER) break;
    digits += kind == DIGIT;
    if (kind == NEWLINE) {
      ++scan.newlines;
      scan.last_newline = i;
    }
  }
  scan.next = i;
  return digits;
}
