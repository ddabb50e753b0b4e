// The escaping of names and texts from outside, one form per reader, on one table of hex digits.
#include "io/escape.h"

#include <algorithm>
#include <cctype>

namespace {

// Hands `out` the escape that shows `c`: a named one for the usual control characters when `named`, else \xNN.
void show_escape(unsigned char c, bool named, PieceOut out, void* context) {
  static constexpr char NAMED[] = "0......abtnvfr";
  if (named && c < sizeof NAMED - 1 && NAMED[c] != '.') {
    const char escape[2] = {'\\', NAMED[c]};
    out(context, std::string_view(escape, 2));
    return;
  }
  const char escape[4] = {'\\', 'x', HEX_DIGITS[c >> 4], HEX_DIGITS[c & 0xF]};
  out(context, std::string_view(escape, 4));
}

// The length of the valid UTF-8 sequence that starts at `at`, or 0; overlong forms, surrogates and code
// points past U+10FFFF are not valid. `code` receives the code point.
std::size_t utf8_sequence(std::string_view text, std::size_t at, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the range of the second byte; later ones are always 80-BF
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    code = code << 6 | (next & 0x3F);
  }
  return length;
}

bool is_c1_or_byte_order_mark(char32_t code) { return (code >= 0x80 && code <= 0x9F) || code == 0xFEFF; }

void append_to(void* context, std::string_view piece) { static_cast<std::string*>(context)->append(piece); }

void hex_escape(std::string& out, unsigned char c) {
  const char escape[4] = {'\\', 'x', HEX_DIGITS[c >> 4], HEX_DIGITS[c & 0xF]};
  out.append(escape, 4);
}

}  // namespace

void show_on_terminal(std::string_view text, bool named, PieceOut out, void* context) {
  std::size_t plain = 0;  // where the run of bytes shown as they are began
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    char32_t code = c;
    if (c >= 0x80) length = utf8_sequence(text, at, code);
    const bool escaped = c < 0x20 || c == 0x7F || length == 0 || is_c1_or_byte_order_mark(code);
    if (length == 0) length = 1;
    if (!escaped) {
      at += length;
      continue;
    }
    out(context, text.substr(plain, at - plain));
    for (std::size_t i = 0; i < length; ++i) show_escape(static_cast<unsigned char>(text[at + i]), named, out, context);
    at += length;
    plain = at;
  }
  out(context, text.substr(plain));
}

std::string shown_on_terminal(std::string_view text) {
  std::string shown;
  show_on_terminal(text, true, append_to, &shown);
  return shown;
}

std::string shown_in_hex(std::string_view text) {
  std::string shown;
  show_on_terminal(text, false, append_to, &shown);
  return shown;
}

std::string shown_name(std::string_view name) {
  std::string shown;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\')
      shown += "\\\\";
    else if (c == '\n')
      shown += "\\n";
    else if (c < 0x20 || c >= 0x7F)
      hex_escape(shown, c);
    else
      shown += ch;
  }
  return shown;
}

namespace {

bool printable_ascii(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// bash's $'...': what is not printable ASCII as \n, \t or \xHH, so that the word holds no line feed of its own.
std::string ansi_c_quoted(std::string_view name) {
  std::string quoted = "$'";
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '\'') {
      quoted += '\\';
      quoted += ch;
    } else if (c == '\n' || c == '\t') {
      quoted += c == '\n' ? "\\n" : "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      hex_escape(quoted, c);
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string shell_word(std::string_view name) {
  constexpr std::string_view SAFE = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./+-:=@%,";
  if (!name.empty() && name.find_first_not_of(SAFE) == std::string::npos) return std::string(name);
  if (!printable_ascii(name)) return ansi_c_quoted(name);
  std::string quoted = "'";
  for (const char ch : name) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

std::string make_escaped(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '$')
      out += "$$";
    else if (c == ' ' || c == '#' || c == ':')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out;
}

std::string github_escaped(std::string_view text, bool property) {
  std::string out;
  for (const char c : text) {
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else if (property && c == ':')
      out += "%3A";
    else if (property && c == ',')
      out += "%2C";
    else
      out += c;
  }
  return out;
}

std::string percent_encoded(std::string_view path, std::string_view also_kept) {
  std::string uri;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                            (byte >= '0' && byte <= '9') || std::string_view("-._~").find(c) != std::string_view::npos;
    if (unreserved || also_kept.find(c) != std::string_view::npos) {
      uri += c;
      continue;
    }
    const char escape[3] = {'%', static_cast<char>(std::toupper(HEX_DIGITS[byte >> 4])),
                            static_cast<char>(std::toupper(HEX_DIGITS[byte & 0xF]))};
    uri.append(escape, 3);
  }
  return uri;
}
