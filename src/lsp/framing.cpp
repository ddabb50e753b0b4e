// qvrlt-lsp's framing: "Content-Length: N" headers, a blank line, N bytes of JSON.
#include <cctype>
#include <charconv>
#include <optional>

#include "lsp/lsp.h"

namespace {

// Longer header lines are malformed; their rest is read past.
constexpr std::size_t MAX_HEADER_LINE = 4096;

// One header line without its CR LF (a bare LF is taken too); false at the end of the input.
bool read_header_line(std::istream& in, std::string& line, bool& too_long) {
  line.clear();
  too_long = false;
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (line.size() < MAX_HEADER_LINE)
      line.push_back(static_cast<char>(c));
    else
      too_long = true;
  }
  return false;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

std::optional<std::size_t> content_length(std::string_view line) {
  constexpr std::string_view NAME = "content-length:";
  if (!starts_with_ignoring_case(line, NAME)) return std::nullopt;
  std::string_view digits = line.substr(NAME.size());
  while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) digits.remove_prefix(1);
  while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.remove_suffix(1);
  std::size_t length = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return length;
}

}  // namespace

Frame read_frame(std::istream& in) {
  std::optional<std::size_t> length;
  bool malformed = false;
  std::string line;
  bool too_long = false;
  bool any_line = false;
  for (;;) {
    if (!read_header_line(in, line, too_long)) return {FrameKind::end_of_input, {}};
    if (line.empty() && !too_long) {
      if (!any_line) continue;  // blank lines between messages
      break;
    }
    any_line = true;
    if (too_long) {
      malformed = true;
      continue;
    }
    if (const auto found = content_length(line)) {
      if (length) malformed = true;
      length = found;
    } else if (!starts_with_ignoring_case(line, "content-type:")) {
      malformed = true;
    }
  }
  if (malformed || !length) return {FrameKind::malformed_header, {}};
  if (*length > MAX_MESSAGE_SIZE) {
    in.ignore(static_cast<std::streamsize>(*length));
    if (static_cast<std::size_t>(in.gcount()) < *length) return {FrameKind::end_of_input, {}};
    return {FrameKind::too_large, {}};
  }
  std::string body(*length, '\0');
  in.read(body.data(), static_cast<std::streamsize>(*length));
  if (static_cast<std::size_t>(in.gcount()) < *length) return {FrameKind::end_of_input, {}};
  return {FrameKind::message, std::move(body)};
}

void write_frame(std::ostream& out, const Json& message) {
  // Text that is not UTF-8 cannot stop a reply: it is sent replaced.
  const std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  out << "Content-Length: " << body.size() << "\r\n\r\n" << body;
  out.flush();
}
