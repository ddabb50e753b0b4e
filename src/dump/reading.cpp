// An edited dump read back: its header, the offsets and bytes its comments show, and its closing count.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "dump/dump.h"
#include "dump/revert.h"

namespace {

constexpr std::size_t READ_SIZE = std::size_t{1} << 20;
constexpr std::string_view HEADER_START = "- qvrlt-dump of ";
constexpr std::string_view TRAILER_START = "- end of the dump: ";
constexpr std::string_view COUNTED_LATER = ", counted on the last line";
constexpr std::string_view STANDARD_INPUT = "standard input";

[[noreturn]] void fail_at(const DumpReader& reader, std::string_view message) {
  fail_program_with(STATUS_USAGE,
                    reader.shown + ": line " + std::to_string(reader.line_number) + ": " + std::string(message));
}

// Keeps the unread part of a line at the start of the buffer and reads on after it.
bool read_more(DumpReader& reader) {
  if (reader.ended) return false;
  std::memmove(reader.buffer.get(), reader.buffer.get() + reader.next, reader.end - reader.next);
  reader.end -= reader.next;
  reader.next = 0;
  if (reader.end == READ_SIZE) fail_at(reader, "the line is longer than any line of a dump");
  for (;;) {
    const ssize_t got = ::pread(reader.fd, reader.buffer.get() + reader.end, READ_SIZE - reader.end,
                                static_cast<off_t>(reader.file_offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail_on(reader.shown, errno);
    reader.ended = got == 0;
    reader.end += static_cast<std::size_t>(got);
    reader.file_offset += static_cast<std::uint64_t>(got);
    return got > 0;
  }
}

// The next line without its line feed; none at the end of the dump.
std::optional<std::string_view> next_line(DumpReader& reader) {
  for (;;) {
    const unsigned char* start = reader.buffer.get() + reader.next;
    const std::size_t size = reader.end - reader.next;
    if (const void* feed = std::memchr(start, '\n', size)) {
      const auto length = static_cast<std::size_t>(static_cast<const unsigned char*>(feed) - start);
      reader.next += length + 1;
      ++reader.line_number;
      return std::string_view(reinterpret_cast<const char*>(start), length);
    }
    if (read_more(reader)) continue;
    if (reader.next == reader.end) return std::nullopt;
    // A last line without its line feed.
    reader.next = reader.end;
    ++reader.line_number;
    return std::string_view(reinterpret_cast<const char*>(start), size);
  }
}

template <typename Number>
std::optional<Number> whole_number(std::string_view text, int base = 10) {
  Number value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || text[0] == '+') return std::nullopt;
  return value;
}

constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes shown_name: `\\`, `\n` and `\xHH`.
std::optional<std::string> unescaped_name(std::string_view shown) {
  std::string name;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      name += shown[i];
    } else if (shown.substr(i + 1, 1) == "\\" || shown.substr(i + 1, 1) == "n") {
      name += shown[++i] == 'n' ? '\n' : '\\';
    } else if (shown.substr(i + 1, 1) == "x" && i + 3 < shown.size() && hex_value(shown[i + 2]) >= 0 &&
               hex_value(shown[i + 3]) >= 0) {
      name += static_cast<char>(hex_value(shown[i + 2]) * 16 + hex_value(shown[i + 3]));
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  return name;
}

// "N bytes" or "1 byte".
std::optional<std::uint64_t> byte_count(std::string_view text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> count = whole_number<std::uint64_t>(text.substr(0, blank));
  if (!count || text.substr(blank) != (*count == 1 ? " byte" : " bytes")) return std::nullopt;
  return count;
}

// The first line, read from its end, since the name before it may hold anything, ": 1 byte from offset 9" too.
std::optional<DumpHeader> parse_header(std::string_view text) {
  if (!text.starts_with(HEADER_START)) return std::nullopt;
  text.remove_prefix(HEADER_START.size());
  const bool counted_later = text.ends_with(COUNTED_LATER);
  if (counted_later) text.remove_suffix(COUNTED_LATER.size());
  const std::size_t hex_start = text.rfind(" (0x");
  const std::size_t offset_start = text.rfind(" from offset ");
  if (!text.ends_with(')') || hex_start == std::string_view::npos || offset_start == std::string_view::npos ||
      offset_start > hex_start)
    return std::nullopt;
  DumpHeader header;
  const auto start = whole_number<std::uint64_t>(text.substr(offset_start + 13, hex_start - offset_start - 13));
  const auto hex_start_value = whole_number<std::uint64_t>(text.substr(hex_start + 4, text.size() - hex_start - 5), 16);
  if (!start || start != hex_start_value) return std::nullopt;
  header.start = *start;
  std::string_view name = text.substr(0, offset_start);
  if (counted_later) {
    if (!name.ends_with(':')) return std::nullopt;
    name.remove_suffix(1);
  } else {
    const std::size_t colon = name.rfind(": ");
    if (colon == std::string_view::npos || !(header.length = byte_count(name.substr(colon + 2)))) return std::nullopt;
    name = name.substr(0, colon);
  }
  if (name == STANDARD_INPUT) return header;
  header.input = unescaped_name(name);
  if (!header.input || header.input->empty()) return std::nullopt;
  return header;
}

// The value of a lowercase hex digit as the dump writes it, or -1.
constexpr std::array<std::int8_t, 256> HEX_VALUES = [] {
  std::array<std::int8_t, 256> values{};
  for (unsigned c = 0; c < 256; ++c) values[c] = static_cast<std::int8_t>(hex_value(static_cast<char>(c)));
  return values;
}();

int hex_at(const char* text) { return HEX_VALUES[static_cast<unsigned char>(*text)]; }

// How the dump's text shows a byte.
constexpr std::array<char, 256> SHOWN = [] {
  std::array<char, 256> shown{};
  for (unsigned value = 0; value < 256; ++value) shown[value] = value >= 0x20 && value < 0x7F ? char(value) : '.';
  return shown;
}();

// "- OFFSET: HH HH ...  TEXT": the offset, the bytes in hex, and the text that shows just those bytes. The hot
// path of -r: a table look-up a character.
bool parse_comment(std::string_view comment, ByteLine& byte_line) {
  const char* c = comment.data();
  const std::size_t size = comment.size();
  if (size < 2 + 8 + 2 || c[0] != '-' || c[1] != ' ') return false;
  std::uint64_t offset = 0;
  std::size_t at = 2;
  for (; at < 2 + 16 && at < size && hex_at(c + at) >= 0; ++at) offset = offset << 4 | unsigned(hex_at(c + at));
  if (at < 2 + 8 || at + 1 >= size || c[at] != ':' || c[at + 1] != ' ') return false;
  byte_line.offset = offset;
  at += 2;
  unsigned count = 0;
  for (; count < MAX_COLUMNS && at + 2 < size && c[at + 2] == ' '; at += 3) {
    const int high = hex_at(c + at);
    const int low = hex_at(c + at + 1);
    if ((high | low) < 0) break;
    byte_line.bytes[count++] = static_cast<unsigned char>(high << 4 | low);
  }
  byte_line.count = count;
  // The blank before the text, and three for each byte a short last line lacks.
  if (count == 0 || size < at + 1 + count) return false;
  const std::size_t blanks = size - count - at;
  if (blanks % 3 != 1) return false;
  for (std::size_t i = 0; i < blanks; ++i)
    if (c[at + i] != ' ') return false;
  const char* text = c + at + blanks;
  for (unsigned i = 0; i < count; ++i)
    if (text[i] != SHOWN[byte_line.bytes[i]]) return false;
  return true;
}

// The digits before the comment when nothing but digits and blanks stands there (or a "!", which translation
// rejects), eight characters at a time: a digit is the only one of them with 0x10 set.
std::optional<std::uint32_t> plain_digits(const char* text, std::size_t size) {
  constexpr std::uint64_t LOW_BITS = 0x0101010101010101ULL;
  constexpr std::uint64_t FOLDED = 0x2121212121212121ULL;
  std::uint32_t digits = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    if (((word | LOW_BITS) & ~(LOW_BITS << 4)) != FOLDED) return std::nullopt;
    // A one in each digit's byte, summed into the top byte by the multiplication.
    digits += static_cast<std::uint32_t>(((word >> 4 & LOW_BITS) * LOW_BITS) >> 56);
  }
  for (; i < size; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (((c | 1U) & ~0x10U) != 0x21) return std::nullopt;
    digits += (c & 0x10U) != 0 ? 1 : 0;
  }
  return digits;
}

// A byte line laid out as the one before it: as long, and its comment at the same place. Most lines are.
bool read_line_like_the_last(DumpReader& reader, ByteLine& byte_line) {
  const std::size_t length = reader.last_length;
  if (length == 0 || reader.end - reader.next < length) return false;
  const char* text = reinterpret_cast<const char*>(reader.buffer.get()) + reader.next;
  if (text[length - 1] != '\n') return false;
  const std::optional<std::uint32_t> digits = plain_digits(text, reader.last_dash);
  if (!digits) return false;
  if (!parse_comment(std::string_view(text + reader.last_dash, length - 1 - reader.last_dash), byte_line)) return false;
  byte_line.digits = digits;
  reader.next += length;
  ++reader.line_number;
  return true;
}

bool follows(DumpReader& reader, ByteLine& byte_line) {
  if (byte_line.offset != reader.next_offset)
    fail_at(reader, "the comment's offset " + hex_offset(byte_line.offset) + " is not " +
                        hex_offset(reader.next_offset) + ", where the line before ends: the comments were edited");
  reader.next_offset += byte_line.count;
  byte_line.number = reader.line_number;
  return true;
}

}  // namespace

std::string hex_offset(std::uint64_t value) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string digits;
  do digits.insert(digits.begin(), HEX[value & 0xF]);
  while ((value >>= 4) != 0);
  return "0x" + digits;
}

DumpReader open_dump_reader(int fd, std::string shown) {
  DumpReader reader;
  reader.fd = fd;
  reader.shown = std::move(shown);
  reader.buffer = std::make_unique_for_overwrite<unsigned char[]>(READ_SIZE);
  return reader;
}

DumpHeader read_dump_header(DumpReader& reader) {
  const std::optional<std::string_view> first = next_line(reader);
  if (!first) fail_program_with(STATUS_USAGE, reader.shown + ": empty: not a dump qvrlt-dump wrote");
  std::optional<DumpHeader> header = parse_header(*first);
  if (!header)
    fail_at(reader, "not the header qvrlt-dump writes (\"- qvrlt-dump of NAME: N bytes from offset N (0xN)\")");
  for (int i = 0; i < 2; ++i) {
    const std::optional<std::string_view> more = next_line(reader);
    if (!more) fail_program_with(STATUS_USAGE, reader.shown + ": the header's three comment lines are incomplete");
    if (!more->starts_with("- ")) fail_at(reader, "not a comment: the header's three comment lines are incomplete");
  }
  reader.next_offset = header->start;
  return *header;
}

bool read_byte_line(DumpReader& reader, ByteLine& byte_line) {
  if (!reader.closing_count && read_line_like_the_last(reader, byte_line)) return follows(reader, byte_line);
  for (;;) {
    const std::optional<std::string_view> text = next_line(reader);
    if (!text) return false;
    if (reader.closing_count) fail_at(reader, "the dump goes on after its closing count");
    if (text->starts_with(TRAILER_START)) {
      reader.closing_count = byte_count(text->substr(TRAILER_START.size()));
      if (!reader.closing_count) fail_at(reader, "the closing count no longer reads \"- end of the dump: N bytes\"");
      continue;
    }
    const std::size_t dash = text->find('-');
    if (dash == std::string_view::npos) fail_at(reader, "no comment: each line of a dump shows its bytes in one");
    if (!parse_comment(text->substr(dash), byte_line))
      fail_at(reader, "the comment no longer reads as qvrlt-dump wrote it (offset, bytes in hex, text)");
    byte_line.digits = plain_digits(text->data(), dash);
    reader.last_length = text->size() + 1;
    reader.last_dash = dash;
    return follows(reader, byte_line);
  }
}
