// qvrlt-lsp's positions: lines and columns in UTF-8 bytes or UTF-16 code units, as byte offsets.
#include <algorithm>

#include "lsp/lsp.h"

namespace {

// The bytes of the UTF-8 sequence that `lead` starts; a stray byte counts as one.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  return 1;
}

// The UTF-16 code units of the sequence: two for a character beyond the basic plane.
std::size_t utf16_units(std::size_t length) { return length == 4 ? 2 : 1; }

// A sequence cut by the end of the line counts only what stands.
std::size_t sequence_at(std::string_view line, std::size_t at) {
  return std::min(sequence_length(static_cast<unsigned char>(line[at])), line.size() - at);
}

}  // namespace

const char* encoding_name(PositionEncoding encoding) { return encoding == PositionEncoding::utf8 ? "utf-8" : "utf-16"; }

std::size_t byte_of_column(std::string_view line, std::size_t units, PositionEncoding encoding) {
  if (encoding == PositionEncoding::utf8) return std::min(units, line.size());
  std::size_t at = 0;
  while (at < line.size() && units > 0) {
    const std::size_t length = sequence_at(line, at);
    const std::size_t width = utf16_units(length);
    // A column between the two halves of a surrogate pair stands before the character.
    if (width > units) break;
    units -= width;
    at += length;
  }
  return at;
}

std::size_t column_of_byte(std::string_view line, std::size_t bytes, PositionEncoding encoding) {
  bytes = std::min(bytes, line.size());
  if (encoding == PositionEncoding::utf8) return bytes;
  // A byte inside a character stands before it, as a column inside a surrogate pair does.
  std::size_t units = 0;
  for (std::size_t at = 0, length = 0; at < bytes && at + (length = sequence_at(line, at)) <= bytes; at += length)
    units += utf16_units(length);
  return units;
}

std::size_t offset_of(std::string_view text, std::size_t line, std::size_t character, PositionEncoding encoding) {
  std::size_t start = 0;
  for (; line > 0; --line) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) return text.size();
    start = feed + 1;
  }
  const std::size_t feed = text.find('\n', start);
  const std::string_view rest =
      text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
  return start + byte_of_column(rest, character, encoding);
}

std::size_t character_end(std::string_view line, std::size_t byte) {
  return byte >= line.size() ? line.size() : byte + sequence_at(line, byte);
}

std::string_view line_of(std::string_view text, std::int64_t number) {
  std::size_t start = 0;
  for (; number > 1; --number) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) return {};
    start = feed + 1;
  }
  const std::size_t feed = text.find('\n', start);
  return text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
}

namespace {

Json lsp_position(std::string_view text, const TextPlace& at, bool after, PositionEncoding encoding) {
  if (at.line <= 0 || at.column <= 0) return {{"line", 0}, {"character", 0}};
  const std::string_view shown = line_of(text, at.line);
  const auto byte = static_cast<std::size_t>(at.column - 1);
  return {{"line", at.line - 1},
          {"character", column_of_byte(shown, after ? character_end(shown, byte) : byte, encoding)}};
}

}  // namespace

Json lsp_range(std::string_view text, const TextPlace& first, const TextPlace& last, PositionEncoding encoding) {
  return {{"start", lsp_position(text, first, false, encoding)}, {"end", lsp_position(text, last, true, encoding)}};
}
