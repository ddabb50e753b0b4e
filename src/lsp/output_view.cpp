// qvrlt-lsp's view of the output: hover on an expansion (what it spells) and on a digit (its byte and bit),
// and inlay hints giving the output offset of each line that completes a byte.
#include <bitset>

#include "lsp/lsp.h"
#include "notation.h"

namespace {

// Fills a string of zeros from the right, four bits a step, so the result has exactly `width`
// digits: hex_of(0x6c, 2) gives "6c" and hex_of(10, 8) gives "0000000a". Higher digits that do not
// fit are dropped.
std::string hex_of(unsigned value, int width) {
  constexpr std::string_view HEX = "0123456789abcdef";
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = HEX[value & 0xF];
  return text;
}

std::size_t offset_at(std::string_view text, const TextPlace& at) {
  return offset_of(text, static_cast<std::size_t>(at.line - 1), static_cast<std::size_t>(at.column - 1),
                   PositionEncoding::utf8);
}

// The bits of text[from, to) as translation reads them: past comments and definitions; false when an
// expansion or a character translation rejects stands among them.
bool read_bits(std::string_view text, std::size_t from, std::size_t to, std::string& bits) {
  // `to` bounds only where an item may start: a comment or definition begun before it is skipped
  // to its own end. Bits are appended as they come, so a false return can leave some in `bits`.
  for (std::size_t at = from; at < to && at < text.size(); ++at) {
    const char c = text[at];
    // Leaves `at` on the closing character, which the loop's own step then passes. The search
    // starts one further on because a block comment opens and closes with the same character.
    // Without a closing character the rest of the text is skipped.
    const auto skip_to = [&](char stop) {
      const std::size_t found = text.find(stop, at + 1);
      at = found == std::string_view::npos ? text.size() : found;
    };
    if (c == DIGIT_ZERO || c == DIGIT_ONE)
      bits += c;
    else if (c == LINE_COMMENT)
      skip_to(LINE_FEED);
    else if (c == BLOCK_COMMENT)
      skip_to(BLOCK_COMMENT);
    else if (c == DEFINITION_OPEN)
      skip_to(DEFINITION_CLOSE);
    else if (c != LINE_FEED && !is_blank(static_cast<unsigned char>(c)))
      return false;
  }
  return true;
}

// "0x6c 0x65", and what is left of a byte.
std::string bytes_of(const std::string& bits) {
  // Twelve bits, "011011000110", give "0x6c +4 bits"; no bits give an empty string.
  std::string shown;
  for (std::size_t at = 0; at + 8 <= bits.size(); at += 8) {
    if (!shown.empty()) shown += ' ';
    // The first of the eight characters becomes the most significant bit. std::bitset throws on
    // characters other than 0 and 1, so `bits` must come from read_bits or be as strict.
    shown.append("0x").append(hex_of(static_cast<unsigned>(std::bitset<8>(bits, at, 8).to_ulong()), 2));
  }
  if (const std::size_t left = bits.size() % 8; left != 0) {
    if (!shown.empty()) shown += ' ';
    shown.append("+").append(std::to_string(left)).append(left == 1 ? " bit" : " bits");
  }
  return shown;
}

// The text goes in as Markdown without escaping, so callers put their own backticks around code.
Json hover_text(std::string markdown) { return {{"contents", {{"kind", "markdown"}, {"value", std::move(markdown)}}}}; }

// Spells the expansion out again from its name and path, finds its definition, and reads the
// digits of that definition's body. `constructs` must be those of the target document's text.
Json expansion_hover(const Session& session, const Target& target, const std::vector<Construct>& constructs,
                     const Construct& expansion) {
  const std::string written =
      std::string(1, EXPANSION_MARK) + expansion.name + LOCATION_MARK + expansion.path + EXPANSION_MARK;
  const auto found = find_definition(session, target.uri, target.document->text, constructs, expansion);
  if (!found) return hover_text("`" + written + "`: no definition found");
  // The definition may stand in another file, so its places are turned into offsets in the text it
  // was found in, never in the target's.
  const std::string& text = found->text;
  const std::size_t open = offset_at(text, found->construct.first);
  const std::size_t body = text.find(IDENTIFIER_CLOSE, open);
  std::string bits;
  // The body starts just after the mark that closes the name. `last` is the place of the
  // definition's final character, and as the exclusive end it keeps that character out of the
  // body.
  const bool plain = read_bits(text, body + 1, offset_at(text, found->construct.last), bits);
  const std::string where = uri_path(found->uri) + ":" + std::to_string(found->construct.first.line);
  if (!plain) return hover_text("`" + written + "`: defined at " + where + "; its body holds more than digits");
  return hover_text("`" + written + "`: " + std::to_string(bits.size()) + (bits.size() == 1 ? " bit" : " bits") + " `" +
                    bits + "`, bytes `" + bytes_of(bits) + "`\n\ndefined at " + where);
}

// Equal places count, so a byte's first and last digits both belong to it in digit_hover.
bool before_or_at(const TextPlace& a, const TextPlace& b) {
  return a.line < b.line || (a.line == b.line && a.column <= b.column);
}

// Translates the buffer, looks for the byte whose first and last places enclose the digit, then
// counts the digits from the byte's start to get the bit number.
Json digit_hover(const Session& session, const Target& target, const Json& position) {
  const std::string& text = target.document->text;
  const std::size_t at = offset_of(text, position.value("line", std::size_t{0}),
                                   position.value("character", std::size_t{0}), session.encoding);
  // This test comes first because the translation below forks a child and may take up to
  // TRANSLATION_LIMIT.
  if (at >= text.size() || (text[at] != DIGIT_ZERO && text[at] != DIGIT_ONE)) return nullptr;
  // The target's own URI is left out of the open buffers because its text is passed separately.
  // The final true asks for the byte records.
  const auto translation = translate_buffer(text, target.path, session.working_directory, TRANSLATION_LIMIT,
                                            open_buffers(session, target.uri), true);
  if (!translation) return nullptr;
  // The column is worked out again in bytes, since the client's may count UTF-16 units. In
  // "01\n10" the last digit is at 4 and the line feed at 2, so the column is 4 - 3 + 1 = 2. The
  // checks for 0 keep `at - 1` from wrapping.
  const std::size_t line_start = text.rfind(LINE_FEED, at == 0 ? 0 : at - 1);
  const TextPlace digit{
      static_cast<std::int32_t>(position.value("line", 0) + 1),
      static_cast<std::int32_t>(at - (line_start == std::string::npos || at == 0 ? 0 : line_start + 1) + 1)};
  for (std::size_t offset = 0; offset < translation->bytes.size(); ++offset) {
    const ByteRecord& byte = translation->bytes[offset];
    if (byte.mixed || !before_or_at(byte.first, digit) || !before_or_at(digit, byte.last)) continue;
    std::string bits;
    // The end is at + 1 so that the hovered digit is counted too: on the third digit of 01101100,
    // `bits` holds "011" and the hover says bit 3.
    if (!read_bits(text, offset_at(text, byte.first), at + 1, bits) || bits.empty()) return nullptr;
    return hover_text("output offset " + std::to_string(offset) + " (0x" + hex_of(static_cast<unsigned>(offset), 8) +
                      "): byte `0x" + hex_of(byte.value, 2) + "` = `" + std::bitset<8>(byte.value).to_string() +
                      "`, bit " + std::to_string(bits.size()) + " of 8 from the most significant");
  }
  return nullptr;
}

}  // namespace

Json hover(const Session& session, const Json& params) {
  const Target target = target_of(session, params);
  if (target.document == nullptr) return nullptr;
  const std::vector<Construct> constructs = constructs_of(target.document->text);
  const Json& position = position_of(params);
  const Construct* under = construct_at(constructs, target.document->text, position, session.encoding);
  if (under != nullptr && under->kind == ConstructKind::expansion)
    return expansion_hover(session, target, constructs, *under);
  // What is left is a definition, which puts out nothing where it stands, so its digits must not
  // reach digit_hover.
  if (under != nullptr) return nullptr;
  return digit_hover(session, target, position);
}

namespace {

// The lines, numbered from 1, of params.range; all lines without one.
std::pair<std::int64_t, std::int64_t> lines_asked(const Json& params) {
  const auto range = params.find("range");
  std::pair<std::int64_t, std::int64_t> lines{1, INT64_MAX};
  if (range == params.end() || !range->is_object()) return lines;
  // Protocol lines count from 0, so a range from 4 to 9 becomes 5 to 10. An end that is missing or
  // not an unsigned number keeps its default, leaving that side open.
  const auto line_of_end = [&range](const char* end, std::int64_t& line) {
    const auto found = range->find(end);
    if (found == range->end() || !found->is_object()) return;
    const auto number = found->find("line");
    if (number != found->end() && number->is_number_unsigned()) line = number->get<std::int64_t>() + 1;
  };
  line_of_end("start", lines.first);
  line_of_end("end", lines.second);
  return lines;
}

}  // namespace

Json inlay_hints(const Session& session, const Json& params) {
  const Target target = target_of(session, params);
  Json hints = Json::array();
  if (target.document == nullptr) return hints;
  const auto [first_line, last_line_asked] = lines_asked(params);
  const auto translation = translate_buffer(target.document->text, target.path, session.working_directory,
                                            TRANSLATION_LIMIT, open_buffers(session, target.uri), true);
  if (!translation) return hints;
  // Lines count from 1, so 0 matches none and the first byte starts a new line.
  std::int32_t last_line = 0;
  for (std::size_t offset = 0; offset < translation->bytes.size(); ++offset) {
    const std::int32_t line = translation->bytes[offset].line;
    if (line == last_line) continue;
    last_line = line;
    if (line < first_line || line > last_line_asked) continue;
    hints.push_back({{"position", {{"line", line - 1}, {"character", 0}}},
                     {"label", hex_of(static_cast<unsigned>(offset), 8)},
                     {"paddingRight", true}});
  }
  return hints;
}
