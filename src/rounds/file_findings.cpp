// Warnings about a whole file read: what the label search never reaches, line ends from other systems,
// and characters a definition file holds where translation would reject them.
#include "rounds/findings.h"

#include <algorithm>
#include <unordered_map>

#include "io/escape.h"
#include "io/files.h"
#include "io/overlay.h"
#include "labels/constructs.h"
#include "rounds/error_notes.h"

namespace {

InStream view_of(std::string_view text) {
  return text_view(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

Place place_in(const std::string& shown, const SavedPosition& at) { return {shown, at.line, at.column}; }

std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out += shown_in_hex(text);
  out += '"';
  return out;
}

void add(std::vector<Finding>& findings, std::string_view rule, Place place, std::string message,
         std::vector<Diagnostic> notes = {}) {
  Finding finding;
  finding.warning = {Severity::warning, std::move(place), std::move(message), 0, rule};
  finding.notes = std::move(notes);
  findings.push_back(std::move(finding));
}

// The search takes the first definition of an identifier: a later one is never expanded.
void find_unreachable(std::string_view text, const std::string& shown, std::vector<Finding>& findings) {
  InStream file = view_of(text);
  std::unordered_map<std::string, SavedPosition> first;
  visit_definitions(file, [&](const std::string& identifier, const SavedPosition& opening) {
    if (identifier.size() > IDENTIFIER_LIMIT) return;
    const auto [kept, added] = first.try_emplace(identifier, opening);
    if (added) return;
    const std::string name = quoted(identifier);
    add(findings, "unreachable-definition", place_in(shown, opening),
        "label " + name + " is defined again: expansions never reach this definition",
        {{Severity::note, place_in(shown, kept->second), "the definition of " + name + " they reach"}});
  });
}

void find_foreign_line_ends(std::string_view text, const std::string& shown, std::vector<Finding>& findings) {
  if (text.starts_with(BYTE_ORDER_MARK))
    add(findings, "byte-order-mark", {shown, 1, 1}, "the file starts with a UTF-8 byte order mark");
  const std::size_t at = text.find('\r');
  if (at == std::string_view::npos) return;
  const std::size_t line_start = text.rfind('\n', at) == std::string_view::npos ? 0 : text.rfind('\n', at) + 1;
  const auto at_line = static_cast<std::int32_t>(std::count(text.begin(), text.begin() + at, '\n') + 1);
  const bool windows = at + 1 < text.size() && text[at + 1] == LINE_FEED;
  add(findings, "carriage-return", {shown, at_line, static_cast<std::int32_t>(at - line_start + 1)},
      windows ? "the file has Windows line ends" : "the file has carriage returns as line ends");
}

// Carriage returns have a warning of their own.
bool taken_outside_definitions(int c) {
  return c == DIGIT_ZERO || c == DIGIT_ONE || c == LINE_FEED || is_blank(c) || c == LINE_COMMENT ||
         c == BLOCK_COMMENT || c == DEFINITION_OPEN || c == EXPANSION_MARK || c == '\r';
}

// Reads past a comment whose mark was just read, if it was one.
bool passed_comment(InStream& file, int c) {
  if (c != LINE_COMMENT && c != BLOCK_COMMENT) return false;
  skip_moving(file, c == LINE_COMMENT ? LINE_FEED : BLOCK_COMMENT);
  return true;
}

// A definition as an expansion reads it, after its "(": the identifier, then the body up to the ";" that
// is not in one of its comments; false when the file ends first.
bool passed_definition(InStream& file) {
  std::string identifier;
  if (read_identifier(file, {}, identifier).end != ConstructEnd::closed) return false;
  for (int c = read_moving(file); c != DEFINITION_CLOSE; c = read_moving(file)) {
    if (c == END_OF_INPUT) return false;
    passed_comment(file, c);
  }
  return true;
}

// Outside its definitions and comments a definition file is read by the search alone: what stands there
// is most likely a definition gone wrong. The first of each line is enough to find it.
void find_strays(std::string_view text, const std::string& shown, std::vector<Finding>& findings) {
  InStream file = view_of(text);
  reset_position();
  if (text.starts_with(BYTE_ORDER_MARK))
    for (std::size_t i = 0; i < BYTE_ORDER_MARK.size(); ++i) read_moving(file);
  std::int32_t line_warned = 0;
  for (int c = read_moving(file); c != END_OF_INPUT; c = read_moving(file)) {
    if (passed_comment(file, c)) continue;
    if (c == DEFINITION_OPEN) {
      if (!passed_definition(file)) return;
    } else if (!taken_outside_definitions(c) && save_position().line != line_warned) {
      const SavedPosition at = save_position();
      line_warned = at.line;
      add(findings, "stray-character", place_in(shown, at),
          quoted(std::string(1, static_cast<char>(c))) +
              " outside definitions and comments, where translation would reject it");
    }
  }
}

}  // namespace

std::vector<Finding> file_findings(std::string_view text, const std::string& shown, bool definition_file) {
  std::vector<Finding> findings;
  find_unreachable(text, shown, findings);
  find_foreign_line_ends(text, shown, findings);
  if (definition_file) find_strays(text, shown, findings);
  return findings;
}

namespace {

// The whole text of a file, as the overlay or the disk holds it; none when it cannot be read.
std::optional<std::string> text_of(const std::string& path) {
  struct stat info {};
  if (overlaid_text(path) == nullptr && !stat_regular_file(path, info)) return std::nullopt;
  InStream file;
  if (!open_in_stream(file, path, INPUT_BUFFER_SIZE)) return std::nullopt;
  std::string text;
  do text.append(reinterpret_cast<const char*>(file.data + file.next), file.end - file.next);
  while (refill(file));
  const bool read = !file.failed;
  close_in_stream(file);
  if (!read) return std::nullopt;
  return text;
}

}  // namespace

std::vector<Finding> findings_of_files_read(const std::string& source, const std::string& source_shown,
                                            bool source_searched, const std::vector<std::string>& definition_files) {
  std::vector<Finding> findings;
  struct stat source_file {};
  const bool source_named = source_shown != "<stdin>" && stat_file(source, source_file);
  std::vector<struct stat> seen;
  const auto first_time = [&seen](const std::string& path) {
    struct stat info {};
    if (!stat_file(path, info)) return true;
    for (const struct stat& other : seen)
      if (same_file(info, other)) return false;
    seen.push_back(info);
    return true;
  };
  const auto add_file = [&findings](const std::string& path, const std::string& shown, bool definition_file) {
    if (const std::optional<std::string> text = text_of(path))
      for (Finding& finding : file_findings(*text, shown, definition_file)) findings.push_back(std::move(finding));
  };
  if (source_named) {
    seen.push_back(source_file);
    for (const std::string& path : definition_files)
      source_searched = source_searched || name_reaches(path, source_file);
    if (source_searched) add_file(source, source_shown, false);
  }
  for (const std::string& path : definition_files)
    if (first_time(path)) add_file(path, path, true);
  return findings;
}
