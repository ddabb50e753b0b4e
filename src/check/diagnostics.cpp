// qvrlt-check's diagnostics: file:line:col lines for editors, workflow commands for GitHub, Make's escapes.
#include <unistd.h>

#include "check.h"
#include "io/stream.h"

CheckOptions check_options;

namespace {

// The length of the valid UTF-8 sequence of a printable character at text[at], or 0.
std::size_t printable_utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07U;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0U) != 0x80U) return 0;
    code = code << 6 | (byte(at + i) & 0x3FU);
  }
  constexpr std::uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool overlong = code < SMALLEST[length];
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool control = code <= 0x9F || code == 0xFEFF;  // C1 controls, and the byte order mark
  return overlong || surrogate || control || code > 0x10FFFF ? 0 : length;
}

void append_hex(std::string& out, unsigned char c) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += "\\x";
  out += HEX[c >> 4];
  out += HEX[c & 0xF];
}

// GitHub's workflow commands: a message escapes "%" and line ends, a property ":" and "," as well.
std::string github_escaped(std::string_view text, bool property) {
  std::string out;
  for (const char c : text) {
    if (c == '%') out += "%25";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else if (property && c == ':') out += "%3A";
    else if (property && c == ',') out += "%2C";
    else out += c;
  }
  return out;
}

std::string_view severity_name(Severity severity) {
  switch (severity) {
    case Severity::error: return "error";
    case Severity::warning: return "warning";
    case Severity::note: break;
  }
  return "note";
}

std::string gnu_line(const Diagnostic& d) {
  std::string text = d.place.file;
  if (d.place.line > 0) {
    text += ':';
    text += std::to_string(d.place.line);
    text += ':';
    text += std::to_string(d.place.column);
  }
  text += ": ";
  text += severity_name(d.severity);
  text += ": ";
  text += d.message;
  text += '\n';
  return text;
}

std::string github_line(const Diagnostic& d, const std::vector<Diagnostic>& notes) {
  std::string text = "::";
  text += severity_name(d.severity);
  text += " file=" + github_escaped(d.place.file, true);
  if (d.place.line > 0)
    text += ",line=" + std::to_string(d.place.line) + ",col=" + std::to_string(d.place.column);
  std::string message = d.message;
  for (const Diagnostic& note : notes) {
    std::string shown = gnu_line(note);
    shown.pop_back();
    message += "\n" + shown;
  }
  return text + "::" + github_escaped(message, false) + "\n";
}

}  // namespace

void report(const Diagnostic& diagnostic, const std::vector<Diagnostic>& notes) {
  if (check_options.format == Format::github) {
    print(github_line(diagnostic, notes));
    return;
  }
  std::string text = gnu_line(diagnostic);
  for (const Diagnostic& note : notes) text += gnu_line(note);
  write_standard_error(text);
}

std::string shown_text(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += text[i++];
      continue;
    }
    const std::size_t length = c >= 0x80 ? printable_utf8_length(text, i) : 0;
    if (length == 0) {
      append_hex(out, c);
      ++i;
      continue;
    }
    out += text.substr(i, length);
    i += length;
  }
  return out;
}

std::string make_escaped(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '$') out += "$$";
    else if (c == ' ' || c == '#') out += std::string("\\") + c;
    else out += c;
  }
  return out;
}

void complain(std::string_view message) { write_standard_error("qvrlt-check: " + std::string(message) + "\n"); }

void usage_error(std::string_view message) {
  complain(message);
  write_standard_error("Try 'qvrlt-check --help' for more information.\n");
  std::_Exit(FILE_UNREADABLE);
}
