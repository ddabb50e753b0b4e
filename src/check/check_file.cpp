// qvrlt-check on one FILE: translation as qvrlt runs it, into nothing, with the translator's hooks turned
// into diagnostics, warnings, the summary line and the Make rule.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "check.h"
#include "io/output_guard.h"
#include "io/standard_output.h"
#include "qvrlt.h"

namespace {

constexpr std::string_view STANDARD_INPUT = "-";
constexpr std::size_t IDENTIFIER_KEPT = 4096;

std::string source_shown;  // the FILE as diagnostics name it
int rule_out = -1;
bool failed = false;  // an error, or a warning under --werror

// The expansion in progress, or the last one: which file the position names, and where to point the note.
struct Expansion {
  std::string name;
  std::string path;  // as written: empty for the source itself
  SavedPosition opening;
};
std::optional<Expansion> expansion;
std::optional<std::string> error_hint;  // said with error 200 about the character it meets

// What -M lists: every definition file an expansion names, once, in the order met.
std::vector<std::string> definition_files;
std::unordered_set<std::string> listed;

// For --unused: the source's own definitions, and the names its expansions ask of the source itself.
struct Definition {
  std::string identifier;
  SavedPosition at;
};
std::vector<Definition> definitions;
std::unordered_set<std::string> expanded_here;

bool in_definition_file() { return in_label && expansion.has_value(); }

std::string shown_path(const std::string& path) { return path.empty() ? source_shown : path; }

Place place_at(const SavedPosition& at, bool definition_file) {
  return {definition_file ? shown_path(expansion->path) : source_shown, at.line, at.column};
}

std::vector<Diagnostic> expansion_note(bool definition_file) {
  if (!definition_file) return {};
  const std::string written = "*" + expansion->name + "@" + expansion->path + "*";
  return {{Severity::note, place_at(expansion->opening, false), "in the expansion " + shown_in_hex(written) + " here"}};
}

void warn(const SavedPosition& at, const std::string& message) {
  const bool definition_file = in_definition_file();
  report({Severity::warning, place_at(at, definition_file), message}, expansion_note(definition_file));
  if (check_options.werror) failed = true;
}

std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

bool names_the_source(const std::string& path) {
  if (path.empty()) return true;
  if (source_shown == "<stdin>") return false;
  struct stat source {};
  struct stat other {};
  return ::stat(input_file_name->c_str(), &source) == 0 && ::stat(path.c_str(), &other) == 0 &&
         source.st_dev == other.st_dev && source.st_ino == other.st_ino;
}

// ---- Make rule and summary -------------------------------------------------------

std::string rule_targets() {
  if (check_options.rule_targets.empty()) {
    if (source_shown == "<stdin>") return DEFAULT_OUTPUT_NAME;
    std::string name = source_shown.substr(source_shown.rfind('/') + 1);
    if (name.ends_with(".qvrl")) name.resize(name.size() - 5);
    return make_escaped(name + ".bin");
  }
  std::string targets;
  for (const std::string& target : check_options.rule_targets) targets += (targets.empty() ? "" : " ") + target;
  return targets;
}

void write_rule() {
  if (!check_options.make_rule) return;
  std::string rule = rule_targets();
  rule += ':';
  // Words after the target, as Make reads them.
  const auto add = [&rule](const std::string& name) {
    rule += ' ';
    rule += make_escaped(name);
  };
  if (source_shown != "<stdin>") add(*input_file_name);
  for (const std::string& path : definition_files) add(path);
  rule += '\n';
  // Without a rule of its own, a definition file that was deleted or renamed would stop make.
  if (check_options.phony_rules)
    for (const std::string& path : definition_files)
      if (!names_the_source(path)) rule += make_escaped(path) + ":\n";
  if (rule_out == STDOUT_FILENO) {
    print(rule);
    return;
  }
  OutStream out = out_stream_on(rule_out, rule.size());
  write_bytes(out, rule.data(), rule.size());
  if (!flush_out_stream(out)) fail_on("cannot write the rule for " + shown_in_hex(source_shown), out.error);
}

[[noreturn]] void finish(int status) {
  write_rule();
  finish_program(status);
}

// ---- Hooks -----------------------------------------------------------------

// qvrlt's message without its position and final ".", the detail shown byte for byte.
std::string error_text(std::int32_t code, std::string_view detail) {
  constexpr std::string_view POSITION = "Ln %d, col %d: ";
  std::string_view format = error_message(code);
  if (format.starts_with(POSITION)) format.remove_prefix(POSITION.size());
  if (format.ends_with('.')) format.remove_suffix(1);
  std::string text;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format.substr(i, 2) == "%s") {
      text += shown_in_hex(detail);
      ++i;
    } else {
      text += format[i];
    }
  }
  return text + " [" + std::to_string(code) + "]";
}

// Errors of the expansion itself stand at its "*" in the source; from its definition file on, there.
bool raised_in_definition_file(std::int32_t code) {
  return in_definition_file() && code != 303 && code != 304 && code != 305;
}

[[noreturn]] void report_error(std::int32_t code, std::string_view detail) {
  // The rejected character itself, also a NUL, which qvrlt's message shows as an empty text.
  const char character = static_cast<char>(curr_char);
  if (code == 200) detail = std::string_view(&character, 1);
  const bool definition_file = raised_in_definition_file(code);
  Place place = place_at(save_position(), definition_file);
  if (!error_message(code).starts_with("Ln ")) place.line = place.column = 0;
  std::vector<Diagnostic> notes;
  if (error_hint) notes.push_back({Severity::note, place, *error_hint});
  for (Diagnostic& note : expansion_note(definition_file)) notes.push_back(std::move(note));
  report({Severity::error, place, error_text(code, detail), code}, notes);
  // A read that failed, or memory that ran out, leaves the FILE unchecked rather than wrong.
  finish(code == 400 ? FILE_UNREADABLE : FILE_FAILED);
}

void note_expansion(const std::string& name, const std::string& path, const SavedPosition& opening) {
  expansion = Expansion{name, path, opening};
  // Standard input cannot be read again for its own definitions.
  if (path.empty() && source_shown == "<stdin>") throw_error(305, *input_file_name);
  if (!path.empty() && listed.insert(path).second) definition_files.push_back(path);
  if (check_options.unused && names_the_source(path)) expanded_here.insert(name);
}

void note_unclosed_comment(const SavedPosition& opening) {
  warn(opening, "\"#\" comment is never closed: it runs to the end of the file");
}

// Follows a skipped definition as its expansion would read it, to find a ";" that only the skipping takes.
enum class Reading { outside, identifier, body, line_comment, block_comment };
Reading reading = Reading::outside;
Definition skipped;

void end_definition() {
  reading = Reading::outside;
  if (check_options.unused) definitions.push_back(std::move(skipped));
}

void follow_skipped_definition(int c) {
  switch (reading) {
    case Reading::outside:
      // The first character after the "(", which is never a line feed: the "(" is just left of it.
      reading = Reading::identifier;
      skipped = {"", save_position()};
      --skipped.at.column;
      [[fallthrough]];
    case Reading::identifier:
      if (c == ')')
        reading = Reading::body;
      else if (c != ' ' && c != '\t' && skipped.identifier.size() < IDENTIFIER_KEPT)
        skipped.identifier += static_cast<char>(c);
      return;
    case Reading::body:
      if (c == '-') reading = Reading::line_comment;
      if (c == '#') reading = Reading::block_comment;
      break;
    case Reading::line_comment:
      if (c == '\n') reading = Reading::body;
      break;
    case Reading::block_comment:
      if (c == '#') reading = Reading::body;
      break;
  }
  if (c != ';') return;
  if (reading != Reading::body)
    warn(save_position(),
         "\";\" inside a comment ends this definition where it is skipped, but not where it is expanded");
  end_definition();
}

int peek(InStream& stream) {
  if (stream.next == stream.end && !refill(stream)) return END_OF_INPUT;
  return stream.data[stream.next];
}

void explain_rejected_character(InStream& stream) {
  if (curr_char == 0xEF && line == 1 && column == 1 && stream.end - stream.next >= 2 &&
      stream.data[stream.next] == 0xBB && stream.data[stream.next + 1] == 0xBF)
    error_hint = "the file starts with a UTF-8 byte order mark";
  if (curr_char == '\r')
    error_hint = peek(stream) == '\n' ? "the file has Windows line ends" : "the file has carriage returns as line ends";
}

// ---- The run ---------------------------------------------------------------

[[noreturn]] void cannot_read(const std::string& file) {
  struct stat info {};
  const int reason = ::stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? EISDIR : errno;
  // CI shows it on the file's page too.
  if (check_options.format == Format::github) {
    const Diagnostic unreadable{Severity::error, Place{file, 0, 0}, std::strerror(reason)};
    report(unreadable, {});
  }
  complain(shown_in_hex(file) + ": " + std::strerror(reason));
  finish_program(FILE_UNREADABLE);
}

void open_source(const std::string& file) {
  set_input_file_name(file);
  if (file == STANDARD_INPUT) {
    ifile = in_stream_on(STDIN_FILENO, INPUT_BUFFER_SIZE);
    return;
  }
  InStream in;
  errno = 0;
  if (!open_in_stream(in, file, INPUT_BUFFER_SIZE)) cannot_read(file);
  ifile = std::move(in);
}

// The bytes go nowhere: only their count is kept. Opened itself, never shared with a standard output that reaches
// /dev/null too: that may be closed at start.
void open_no_output() {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd < 0) fail_on("/dev/null", errno);
  ofile = out_stream_on(fd, INPUT_BUFFER_SIZE);
}

void warn_of_leftover_bits() {
  const unsigned bits = packer_state().position;
  if (bits == 0) return;
  warn(save_position(),
       plural(bits, "bit", "bits") + " left over at the end " + (bits == 1 ? "is" : "are") + " not written");
}

void warn_of_unused_definitions() {
  if (!check_options.unused) return;
  for (const Definition& definition : definitions)
    if (!expanded_here.contains(definition.identifier))
      warn(definition.at, "label \"" + shown_in_hex(definition.identifier) + "\" is defined but never expanded here");
}

void print_summary() {
  if (check_options.quiet || check_options.make_rule) return;
  print(shown_in_hex(source_shown) + ": " + plural(ofile->written, "byte", "bytes") + ", " +
        plural(packer_state().position, "bit", "bits") + " left over\n");
}

}  // namespace

void check_file(const std::string& file, int rule_fd) {
  // The rule file is the parent's to undo.
  release_output_guard();
  source_shown = file == STANDARD_INPUT ? "<stdin>" : file;
  rule_out = rule_fd;
  error_hook = report_error;
  expansion_hook = note_expansion;
  unclosed_comment_hook = note_unclosed_comment;
  skipped_definition_hook = follow_skipped_definition;
  rejected_character_hook = explain_rejected_character;
  running_step = TRANSLATE_STEP;
  open_source(file);
  open_no_output();
  if (translate_open_files() != 0) throw_error(400, TRANSLATE_STEP);
  warn_of_leftover_bits();
  warn_of_unused_definitions();
  print_summary();
  finish(failed ? FILE_FAILED : FILE_CLEAN);
}
