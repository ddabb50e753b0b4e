// The dump's lines: the bits of each byte, then a comment with the offset, the bytes in hex and as text.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "dump/dump.h"
#include "kernels/kernels.h"

namespace {

using HexPair = std::array<char, 4>;  // two digits and a blank, padded for a 4-byte copy

constexpr std::array<HexPair, 256> HEX_PAIRS = [] {
  std::array<HexPair, 256> pairs{};
  for (unsigned value = 0; value < 256; ++value) pairs[value] = {HEX_DIGITS[value >> 4], HEX_DIGITS[value & 0xF], ' '};
  return pairs;
}();

constexpr std::size_t MIN_OFFSET_DIGITS = 8;
constexpr std::size_t MAX_OFFSET_DIGITS = 16;
// The longest line (see write_full_lines) and what its copies may write past it.
constexpr std::size_t LINE_ROOM = 13 * MAX_COLUMNS + MAX_OFFSET_DIGITS + 6 + REVERSE_PADDING + 1;

unsigned char* put_offset(unsigned char* to, std::uint64_t offset) {
  std::size_t digits = MIN_OFFSET_DIGITS;
  while (digits < MAX_OFFSET_DIGITS && offset >> 4 * digits != 0) ++digits;
  for (std::size_t i = digits; i > 0; --i, offset >>= 4) to[i - 1] = HEX_DIGITS[offset & 0xF];
  return to + digits;
}

unsigned char* put_blanks(unsigned char* to, std::size_t count) {
  std::memset(to, ' ', count);
  return to + count;
}

// One line of `count` bytes; a short last line is padded so that its comment lines up with the others.
void write_line(LineWriter& writer, const unsigned char* bytes, unsigned count) {
  OutStream& out = *writer.out;
  if (out.capacity - out.length < LINE_ROOM) flush_out_stream(out);
  unsigned char* const start = out.buffer.get() + out.length;
  const unsigned missing = writer.columns - count;
  reverse_lines(bytes, count, start);
  for (unsigned i = 0; i < count; ++i) start[9 * i + 8] = ' ';
  unsigned char* p = put_blanks(start + 9 * count, 9 * missing);
  *p++ = '-';
  *p++ = ' ';
  p = put_offset(p, writer.offset);
  *p++ = ':';
  *p++ = ' ';
  for (unsigned i = 0; i < count; ++i, p += 3) std::memcpy(p, HEX_PAIRS[bytes[i]].data(), sizeof(HexPair));
  p = put_blanks(p, 3 * missing);
  *p++ = ' ';
  for (unsigned i = 0; i < count; ++i) *p++ = static_cast<unsigned char>(DUMP_ASCII[bytes[i]]);
  *p++ = '\n';
  out.length += static_cast<std::size_t>(p - start);
  writer.offset += count;
}

// The bits of a byte followed by a blank, padded for a 16-byte copy: the byte's reverse line with a blank for its
// line feed.
using BitField = std::array<char, 16>;

const std::array<BitField, 256> BIT_FIELDS = [] {
  std::array<BitField, 256> fields{};
  for (unsigned value = 0; value < 256; ++value) {
    std::memcpy(fields[value].data(), reverse_line(static_cast<unsigned char>(value)).data(), 8);
    fields[value][8] = ' ';
  }
  return fields;
}();

// The eight hex digits of a 32-bit offset at once: each nibble spread to a byte of its own, then made a digit.
std::uint64_t offset_digits(std::uint32_t offset) {
  std::uint64_t x = offset;
  x = (x & 0xFFFF0000ULL) << 16 | (x & 0xFFFFULL);
  x = (x & 0x0000FF000000FF00ULL) << 8 | (x & 0x000000FF000000FFULL);
  x = (x & 0x00F000F000F000F0ULL) << 4 | (x & 0x000F000F000F000FULL);
  const std::uint64_t letters = ((x + 0x0606060606060606ULL) >> 4) & 0x0101010101010101ULL;
  // The lowest nibble is now in the lowest byte; the text wants the highest first.
  return __builtin_bswap64(x + 0x3030303030303030ULL + letters * ('a' - '0' - 10));
}

// Whole lines straight from the input while offsets fit in eight digits: the hot path, with no test for room
// per line. The default width has a copy of its own, whose loops the compiler unrolls: twice as fast.
template <unsigned COLUMNS>
std::size_t write_full_lines(LineWriter& writer, const unsigned char* data, std::size_t lines) {
  OutStream& out = *writer.out;
  const unsigned columns = COLUMNS != 0 ? COLUMNS : writer.columns;
  // Per byte 9 characters of bits, 3 of hex and 1 of text; then the offset, "- ", ": ", " " and the line feed.
  const std::size_t line_size = 13 * columns + MIN_OFFSET_DIGITS + 6;
  constexpr std::uint64_t LAST_SHORT_OFFSET = 0xFFFFFFFF;
  const std::uint64_t fitting =
      writer.offset > LAST_SHORT_OFFSET ? 0 : (LAST_SHORT_OFFSET - writer.offset) / columns + 1;
  lines = static_cast<std::size_t>(std::min<std::uint64_t>(lines, fitting));
  std::size_t done = 0;
  while (done < lines) {
    if (out.capacity - out.length < LINE_ROOM) flush_out_stream(out);
    const std::size_t batch = std::min(lines - done, (out.capacity - out.length - LINE_ROOM) / line_size + 1);
    unsigned char* p = out.buffer.get() + out.length;
    auto offset = static_cast<std::uint32_t>(writer.offset);
    for (std::size_t row = 0; row < batch; ++row, data += columns, offset += columns) {
      for (unsigned i = 0; i < columns; ++i, p += 9) std::memcpy(p, BIT_FIELDS[data[i]].data(), sizeof(BitField));
      const std::uint64_t digits = offset_digits(offset);
      p[0] = '-';
      p[1] = ' ';
      std::memcpy(p + 2, &digits, sizeof digits);
      p[10] = ':';
      p[11] = ' ';
      p += 12;
      for (unsigned i = 0; i < columns; ++i, p += 3) std::memcpy(p, HEX_PAIRS[data[i]].data(), sizeof(HexPair));
      *p++ = ' ';
      for (unsigned i = 0; i < columns; ++i) *p++ = static_cast<unsigned char>(DUMP_ASCII[data[i]]);
      *p++ = '\n';
    }
    out.length = static_cast<std::size_t>(p - out.buffer.get());
    writer.offset += std::uint64_t{batch} * columns;
    done += batch;
  }
  return done;
}

// --plain: reverse translation's lines, as many at a time as the buffer holds.
void write_plain_lines(OutStream& out, const unsigned char* data, std::size_t count) {
  while (count > 0) {
    if (out.capacity - out.length < REVERSE_LINE_LENGTH + REVERSE_PADDING) flush_out_stream(out);
    const std::size_t taken = std::min(count, (out.capacity - out.length - REVERSE_PADDING) / REVERSE_LINE_LENGTH);
    reverse_lines(data, taken, out.buffer.get() + out.length);
    out.length += REVERSE_LINE_LENGTH * taken;
    data += taken;
    count -= taken;
  }
}

void write_text(OutStream& out, std::string_view text) { write_bytes(out, text.data(), text.size()); }

std::string hex(std::uint64_t value) {
  std::string digits;
  do digits.insert(digits.begin(), HEX_DIGITS[value & 0xF]);
  while ((value >>= 4) != 0);
  return "0x" + digits;
}

std::string bytes(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace

void write_header(OutStream& out, const HeaderFacts& facts) {
  const std::string start = std::to_string(facts.start);
  const bool from_stdin = facts.input.empty();
  std::string text = "- qvrlt-dump of " + (from_stdin ? std::string("standard input") : shown_name(facts.input)) + ": ";
  text += facts.length ? bytes(*facts.length) + " from offset " + start + " (" + hex(facts.start) + ")\n"
                       : "from offset " + start + " (" + hex(facts.start) + "), counted on the last line\n";
  text += "- write back: qvrlt-dump -r " + (facts.dump.empty() ? std::string("DUMP") : shell_word(facts.dump));
  text += "; without it, translate to range.bin with qvrlt, check it holds ";
  text += facts.length ? bytes(*facts.length) : std::string("the last line's count");
  text += ", then run\n";
  text += "- dd if=range.bin of=" + (from_stdin ? std::string("FILE") : shell_word(facts.input)) +
          " bs=64K seek=" + start + "B conv=notrunc\n";
  write_text(out, text);
}

void write_trailer(OutStream& out, std::uint64_t length) {
  write_text(out, "- end of the dump: " + bytes(length) + "\n");
}

void write_dump_bytes(LineWriter& writer, const unsigned char* data, std::size_t count) {
  if (writer.plain) {
    write_plain_lines(*writer.out, data, count);
    writer.offset += count;
    return;
  }
  const unsigned columns = writer.columns;
  if (writer.pending_count > 0) {
    const std::size_t taken = std::min<std::size_t>(columns - writer.pending_count, count);
    std::memcpy(writer.pending + writer.pending_count, data, taken);
    writer.pending_count += static_cast<unsigned>(taken);
    data += taken;
    count -= taken;
    if (writer.pending_count < columns) return;
    write_line(writer, writer.pending, columns);
    writer.pending_count = 0;
  }
  const std::size_t fast = columns == DEFAULT_COLUMNS ? write_full_lines<DEFAULT_COLUMNS>(writer, data, count / columns)
                                                      : write_full_lines<0>(writer, data, count / columns);
  data += fast * columns;
  count -= fast * columns;
  for (; count >= columns; data += columns, count -= columns) write_line(writer, data, columns);
  std::memcpy(writer.pending, data, count);
  writer.pending_count = static_cast<unsigned>(count);
}

void finish_dump_lines(LineWriter& writer) {
  if (writer.pending_count > 0) write_line(writer, writer.pending, writer.pending_count);
  writer.pending_count = 0;
}
