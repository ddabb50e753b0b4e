// qvrlt-check on one FILE: translation as qvrlt runs it, into nothing, with the translation's events turned
// into diagnostics, warnings, the summary line and the Make rule.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "check.h"
#include "io/message.h"
#include "io/output_guard.h"
#include "io/program.h"
#include "io/standard_output.h"
#include "listing.h"
#include "qvrlt.h"

namespace {

constexpr std::string_view STANDARD_INPUT = "-";

// For --unused: a definition of the source.
struct Definition {
  std::string identifier;
  SavedPosition at;
};

// What checking one FILE gathers from its translation's events.
struct FileCheck {
  std::string source_shown;  // the FILE as diagnostics name it
  int rule_out = -1;
  bool failed = false;  // an error, or a warning under --werror
  // The expansion in progress, if any: which file the position names, and where to point the note.
  const Expansion* expansion = nullptr;
  std::optional<std::string> error_hint;  // said with error 200 about the character it meets
  // What -M lists: every definition file an expansion names, once, in the order met.
  std::vector<std::string> definition_files;
  std::unordered_set<std::string> listed;
  // For --unused: the source's own definitions, and the names its expansions ask of the source itself.
  std::vector<Definition> definitions;
  std::unordered_set<std::string> expanded_here;
};

FileCheck& check_of(void* context) { return *static_cast<FileCheck*>(context); }

bool in_definition_file(const FileCheck& check) {
  return check.expansion != nullptr && check.expansion->reading_definitions;
}

std::string shown_path(const FileCheck& check, const std::string& path) {
  return path.empty() ? check.source_shown : path;
}

Place place_at(const FileCheck& check, const SavedPosition& at, bool definition_file) {
  return {definition_file ? shown_path(check, check.expansion->path) : check.source_shown, at.line, at.column};
}

std::vector<Diagnostic> expansion_note(const FileCheck& check, bool definition_file) {
  if (!definition_file) return {};
  const Expansion& expansion = *check.expansion;
  const std::string written =
      std::string(1, EXPANSION_MARK) + expansion.name + LOCATION_MARK + expansion.path + EXPANSION_MARK;
  return {{Severity::note, place_at(check, expansion.opening, false),
           "in the expansion " + shown_in_hex(written) + " here"}};
}

void warn(FileCheck& check, std::string_view rule, const SavedPosition& at, const std::string& message) {
  const bool definition_file = in_definition_file(check);
  report({Severity::warning, place_at(check, at, definition_file), message, 0, rule},
         expansion_note(check, definition_file));
  if (check_options.werror) check.failed = true;
}

std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

bool names_the_source(const FileCheck& check, const std::string& path) {
  if (path.empty()) return true;
  if (check.source_shown == "<stdin>") return false;
  struct stat source {};
  struct stat other {};
  return ::stat(input_file_name->c_str(), &source) == 0 && ::stat(path.c_str(), &other) == 0 &&
         source.st_dev == other.st_dev && source.st_ino == other.st_ino;
}

// ---- Make rule and summary -------------------------------------------------------

std::string rule_targets(const FileCheck& check) {
  if (check_options.rule_targets.empty()) {
    if (check.source_shown == "<stdin>") return DEFAULT_OUTPUT_NAME;
    std::string name = check.source_shown.substr(check.source_shown.rfind('/') + 1);
    if (name.ends_with(".qvrl")) name.resize(name.size() - 5);
    return make_escaped(name + ".bin");
  }
  std::string targets;
  for (const std::string& target : check_options.rule_targets) targets += (targets.empty() ? "" : " ") + target;
  return targets;
}

void write_rule(const FileCheck& check) {
  if (!check_options.make_rule) return;
  std::string rule = rule_targets(check);
  rule += ':';
  // Words after the target, as Make reads them.
  const auto add = [&rule](const std::string& name) {
    rule += ' ';
    rule += make_escaped(name);
  };
  if (check.source_shown != "<stdin>") add(*input_file_name);
  for (const std::string& path : check.definition_files) add(path);
  rule += '\n';
  // Without a rule of its own, a definition file that was deleted or renamed would stop make.
  if (check_options.phony_rules)
    for (const std::string& path : check.definition_files)
      if (!names_the_source(check, path)) rule += make_escaped(path) + ":\n";
  if (check.rule_out == STDOUT_FILENO) {
    print(rule);
    return;
  }
  OutStream out = out_stream_on(check.rule_out, rule.size());
  write_bytes(out, rule.data(), rule.size());
  if (!flush_out_stream(out)) fail_on("cannot write the rule for " + shown_in_hex(check.source_shown), out.error);
}

// The FILE's status once its rule is written; the frame then closes standard output.
int closing_status(const FileCheck& check, int status) {
  write_rule(check);
  return status;
}

// ---- Events -----------------------------------------------------------------

// Errors stand where qvrlt's message puts them: in the file being read, which is the definition file once
// an expansion has opened it, or at the expansion's "*" in the source. An error at no place is the run's,
// not the source's: a read that failed, or memory that ran out, leaves the FILE unchecked rather than wrong.
int report_error(void* context, const ErrorReport& error) {
  FileCheck& check = check_of(context);
  check.expansion = error.expansion;
  const ErrorPlacement placement = error_entry(error.code).in_message;
  const bool definition_file = in_definition_file(check) && placement != ErrorPlacement::expansion;
  const SavedPosition& at =
      placement == ErrorPlacement::expansion && error.expansion != nullptr ? error.expansion->opening : error.at;
  Place place = place_at(check, at, definition_file);
  if (placement == ErrorPlacement::none) place.line = place.column = 0;
  std::vector<Diagnostic> notes;
  if (check.error_hint) notes.push_back({Severity::note, place, *check.error_hint});
  for (Diagnostic& note : expansion_note(check, definition_file)) notes.push_back(std::move(note));
  report({Severity::error, place, diagnostic_text(error), error.code}, notes);
  return closing_status(check, placement == ErrorPlacement::none ? FILE_UNREADABLE : FILE_FAILED);
}

void note_expansion(void* context, const Expansion& expansion) {
  FileCheck& check = check_of(context);
  check.expansion = &expansion;
  const std::string& path = expansion.path;
  if (!path.empty() && check.listed.insert(path).second) check.definition_files.push_back(path);
  if (check_options.unused && names_the_source(check, path)) check.expanded_here.insert(expansion.name);
}

void leave_expansion(void* context, const Expansion&, const SavedPosition&) { check_of(context).expansion = nullptr; }

void note_unclosed_comment(void* context, const SavedPosition& opening) {
  warn(check_of(context), "unclosed-comment", opening, std::string(UNCLOSED_COMMENT_WARNING));
}

void note_skipped_definition(void* context, const SkippedDefinition& definition) {
  FileCheck& check = check_of(context);
  if (definition.semicolon_in_comment)
    warn(check, "semicolon-in-comment", *definition.semicolon_in_comment, std::string(SEMICOLON_IN_COMMENT_WARNING));
  if (check_options.unused && definition.identifier)
    check.definitions.push_back({std::string(*definition.identifier), definition.opening});
}

int peek(InStream& stream) {
  if (stream.next == stream.end && !refill(stream)) return END_OF_INPUT;
  return stream.data[stream.next];
}

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

void explain_rejected_character(void* context, InStream& stream) {
  FileCheck& check = check_of(context);
  const auto mark = [](std::size_t i) { return static_cast<unsigned char>(BYTE_ORDER_MARK[i]); };
  if (curr_char == mark(0) && line == 1 && column == 1 && stream.end - stream.next >= 2 &&
      stream.data[stream.next] == mark(1) && stream.data[stream.next + 1] == mark(2))
    check.error_hint = "the file starts with a UTF-8 byte order mark";
  if (curr_char == '\r')
    check.error_hint =
        peek(stream) == LINE_FEED ? "the file has Windows line ends" : "the file has carriage returns as line ends";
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
  if (check_options.format == Format::sarif) send_sarif_notification(file, std::strerror(reason));
  complain(shown_in_hex(file) + ": " + std::strerror(reason));
  finish_program(FILE_UNREADABLE);
}

void open_source(const std::string& file) {
  set_input_file_name(file);
  if (file == STANDARD_INPUT) {
    // The log's regions read the text again.
    const int fd = check_options.format == Format::sarif ? sarif_standard_input() : STDIN_FILENO;
    ifile = in_stream_on(fd, INPUT_BUFFER_SIZE);
    // Standard input cannot be read again for its own definitions.
    run_support.input_has_no_name = true;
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

void warn_of_leftover_bits(FileCheck& check) {
  const unsigned bits = packer_state().position;
  if (bits == 0) return;
  warn(check, "bits-left-over", save_position(), leftover_bits_warning(bits));
}

void warn_of_unused_definitions(FileCheck& check) {
  if (!check_options.unused) return;
  for (const Definition& definition : check.definitions)
    if (!check.expanded_here.contains(definition.identifier))
      warn(check, "unused-definition", definition.at,
           "label \"" + shown_in_hex(definition.identifier) + "\" is defined but never expanded here");
}

void print_summary(const FileCheck& check) {
  if (check_options.quiet || check_options.make_rule || check_options.format == Format::sarif) return;
  print(shown_in_hex(check.source_shown) + ": " + plural(ofile->written, "byte", "bytes") + ", " +
        plural(packer_state().position, "bit", "bits") + " left over\n");
}

}  // namespace

void check_file(const std::string& file, int rule_fd) {
  // The rule file is the parent's to undo.
  release_output_guard();
  FileCheck check;
  check.source_shown = file == STANDARD_INPUT ? "<stdin>" : file;
  check.rule_out = rule_fd;
  const TranslationEvents events{.context = &check,
                                 .error = report_error,
                                 .expansion_entered = note_expansion,
                                 .expansion_left = leave_expansion,
                                 .comment_left_open = note_unclosed_comment,
                                 .definition_skipped = note_skipped_definition,
                                 .character_rejected = explain_rejected_character};
  Listing listing;
  const TranslationEvents listed = listing_events(listing, events);
  start_process(TRANSLATE_STEP);
  open_source(file);
  if (check_options.listing) copy_source(listing, *ifile);
  open_no_output();
  // Nothing is written, so this is a failure of the run.
  if (translate_open_files(check_options.listing ? &listed : &events) != 0)
    finish_program(report_error(&check, {400, TRANSLATE_STEP, std::nullopt, {}, save_position(), nullptr}));
  warn_of_leftover_bits(check);
  warn_of_unused_definitions(check);
  if (check_options.listing)
    print(listing_text(listing));
  else
    print_summary(check);
  finish_program(closing_status(check, check.failed ? FILE_FAILED : FILE_CLEAN));
}
