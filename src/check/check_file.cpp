// qvrlt-check's round over one FILE: translation as qvrlt runs it, into nothing, with the translation's events
// turned into diagnostics, warnings, the summary line and the Make rule.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "check.h"
#include "io/files.h"
#include "io/output_guard.h"
#include "io/overlay.h"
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
  const FileRounds* rounds = nullptr;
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
  bool source_searched = false;  // an expansion names the source's own definitions
  std::uint64_t expansions = 0;
  ByteBeginnings beginnings;  // in the round that locates the bits left over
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
  if (!definition_file || check.rounds->checking_definitions) return {};
  const Expansion& expansion = *check.expansion;
  const std::string written =
      std::string(1, EXPANSION_MARK) + expansion.name + LOCATION_MARK + expansion.path + EXPANSION_MARK;
  return {{Severity::note, place_at(check, expansion.opening, false),
           "in the expansion " + shown_in_hex(written) + " here"}};
}

// Prints what no round before has printed; false when one has.
bool say(const FileCheck& check, const Diagnostic& diagnostic, const std::vector<Diagnostic>& notes) {
  const std::string text = formatted(diagnostic, notes);
  if (check.rounds->said.contains(text)) return false;
  report(diagnostic, notes);
  tell_said(*check.rounds, text);
  return true;
}

void warn(FileCheck& check, std::string_view rule, const SavedPosition& at, const std::string& message) {
  const bool definition_file = in_definition_file(check);
  say(check, {Severity::warning, place_at(check, at, definition_file), message, 0, rule},
      expansion_note(check, definition_file));
  if (check_options.werror) check.failed = true;
}

std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// ---- Summary --------------------------------------------------------------------

// The FILE's status once its rule is written; the frame then closes standard output.
int closing_status(const FileCheck& check, int status) {
  write_rule(check.source_shown, check.definition_files, check.rule_out);
  return status;
}

// ---- Events -----------------------------------------------------------------

// A later round reads every file again: a FIFO or a device would not give the same text twice. Standard
// input is kept in memory.
bool can_read_again(const FileCheck& check) {
  const auto once_only = [](const std::string& path) {
    struct stat info {};
    return stat_file(path, info) && !S_ISREG(info.st_mode) && overlaid_text(path) == nullptr;
  };
  if (check.source_shown != "<stdin>" && once_only(*input_file_name)) return false;
  return std::none_of(check.definition_files.begin(), check.definition_files.end(), once_only);
}

// The notes an error gets besides the expansion's: the name it may have meant, where label paths start.
void add_error_notes(const FileCheck& check, const ErrorReport& error, const Place& place,
                     std::vector<Diagnostic>& notes) {
  for (const ErrorNote& note : error_notes(error, *input_file_name))
    notes.push_back({Severity::note,
                     note.at ? Place{shown_path(check, note.path), note.at->line, note.at->column} : place,
                     note.message});
}

// Errors stand where a diagnostic points the user: in the file being read, which is the definition file once
// an expansion has opened it, or at the expansion's "*" in the source. An error at no place is the run's,
// not the source's: a read that failed, or memory that ran out, leaves the FILE unchecked rather than wrong.
int report_error(void* context, const ErrorReport& error) {
  FileCheck& check = check_of(context);
  check.expansion = error.expansion;
  const ErrorPlacement placement = error_entry(error.code).in_diagnostic;
  const bool definition_file = in_definition_file(check) && placement != ErrorPlacement::expansion;
  const SavedPosition& at =
      placement == ErrorPlacement::expansion && error.expansion != nullptr ? error.expansion->opening : error.at;
  Place place = place_at(check, at, definition_file);
  if (placement == ErrorPlacement::none) place.line = place.column = 0;
  std::vector<Diagnostic> notes;
  if (check.error_hint) notes.push_back({Severity::note, place, *check.error_hint});
  add_error_notes(check, error, place, notes);
  for (Diagnostic& note : expansion_note(check, definition_file)) notes.push_back(std::move(note));
  // The same error again would mean its blank changed nothing: the FILE stops there.
  if (say(check, {Severity::error, place, diagnostic_text(error), error.code}, notes)) {
    tell_error(*check.rounds);
    if (placement != ErrorPlacement::none && can_read_again(check) && ask_for_blank(*check.rounds, error))
      return ROUND_GOES_ON;
  }
  return closing_status(check, placement == ErrorPlacement::none ? FILE_UNREADABLE : FILE_FAILED);
}

void note_expansion(void* context, const Expansion& expansion) {
  FileCheck& check = check_of(context);
  check.expansion = &expansion;
  const std::string& path = expansion.path;
  if (path.empty()) check.source_searched = true;
  ++check.expansions;
  if (!path.empty() && check.listed.insert(path).second) {
    check.definition_files.push_back(path);
    tell_definition_file(*check.rounds, path);
  }
  if (check_options.unused && names_the_source(check.source_shown, path)) check.expanded_here.insert(expansion.name);
  if (check.rounds->locating_leftover_bits) note_entry(check.beginnings, bits_pushed());
}

void leave_expansion(void* context, const Expansion& expansion, const SavedPosition&) {
  FileCheck& check = check_of(context);
  check.expansion = nullptr;
  if (check.rounds->locating_leftover_bits) note_leaving(check.beginnings, expansion, bits_pushed());
}

// Asked for, it makes the translation push every digit itself and keep the place of each byte's first.
void ignore_byte(void*, unsigned char, const SavedPosition&, const SavedPosition&) {}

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

void explain_rejected_character(void* context, InStream& stream) {
  if (auto hint = rejected_character_hint(curr_char, line, column, stream))
    check_of(context).error_hint = std::move(hint);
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

void open_source(const std::string& file, const FileRounds& rounds) {
  set_input_file_name(file);
  if (file == STANDARD_INPUT) {
    const std::string& text = rounds.standard_input;
    ifile = text_view(reinterpret_cast<const unsigned char*>(text.data()), text.size());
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

// True when a round follows that locates them.
bool warn_of_leftover_bits(FileCheck& check) {
  const unsigned bits = packer_state().position;
  if (bits == 0) return false;
  const std::string message = leftover_bits_warning(bits);
  if (!check.rounds->locating_leftover_bits) {
    if (can_read_again(check) && check.expansions <= MOST_EXPANSIONS_LOCATED) {
      tell_leftover_bits(*check.rounds);
      return true;
    }
    warn(check, "bits-left-over", save_position(), message);
    return false;
  }
  const SavedPosition digit = first_digit_of_byte();
  if (const Expansion* began_in = leftover_began_in(check.beginnings, bits_pushed(), bits)) {
    const Expansion& expansion = *began_in;
    say(check, {Severity::warning, place_at(check, expansion.opening, false), message, 0, "bits-left-over"},
        {{Severity::note,
          {shown_path(check, expansion.path), digit.line, digit.column},
          "the incomplete byte begins here"}});
  } else {
    say(check, {Severity::warning, place_at(check, digit, false), message, 0, "bits-left-over"}, {});
  }
  if (check_options.werror) check.failed = true;
  return false;
}

void warn_of_unused_definitions(FileCheck& check) {
  if (!check_options.unused) return;
  for (const Definition& definition : check.definitions)
    if (!check.expanded_here.contains(definition.identifier))
      warn(check, "unused-definition", definition.at,
           "label \"" + shown_in_hex(definition.identifier) + "\" is defined but never expanded here");
}

void warn_of_files_read(FileCheck& check) {
  for (const Finding& finding :
       findings_of_files_read(*input_file_name, check.source_shown, check.source_searched, check.definition_files)) {
    say(check, finding.warning, finding.notes);
    if (check_options.werror) check.failed = true;
  }
}

// The summary counts what the FILE translates to, which a FILE with errors does not.
void print_summary(const FileCheck& check) {
  if (check_options.quiet || check_options.make_rule || check_options.format == Format::sarif ||
      check.rounds->errors > 0)
    return;
  print(shown_in_hex(check.source_shown) + ": " + plural(ofile->written, "byte", "bytes") + ", " +
        plural(packer_state().position, "bit", "bits") + " left over\n");
}

}  // namespace

void check_round(const std::string& file, int rule_fd, const FileRounds& rounds) {
  FileCheck check;
  check.rounds = &rounds;
  check.definition_files = rounds.definition_files;
  check.listed.insert(rounds.definition_files.begin(), rounds.definition_files.end());
  check.source_shown = file == STANDARD_INPUT ? "<stdin>" : file;
  check.rule_out = rule_fd;
  const TranslationEvents events{.context = &check,
                                 .error = report_error,
                                 .expansion_entered = note_expansion,
                                 .expansion_left = leave_expansion,
                                 .byte_written = rounds.locating_leftover_bits ? ignore_byte : nullptr,
                                 .comment_left_open = note_unclosed_comment,
                                 .definition_skipped = note_skipped_definition,
                                 .character_rejected = explain_rejected_character};
  Listing listing;
  const TranslationEvents listed = listing_events(listing, events);
  start_process(TRANSLATE_STEP);
  open_source(file, rounds);
  // Every definition is checked through expansions of its own, in place of the source.
  static std::string expansions;
  if (rounds.checking_definitions) {
    expansions = expansions_of_every_definition(file, check.definition_files);
    close_in_stream(*ifile);
    ifile = text_view(reinterpret_cast<const unsigned char*>(expansions.data()), expansions.size());
  }
  const bool listed_here = check_options.listing && !rounds.checking_definitions;
  if (listed_here) copy_source(listing, *ifile);
  open_no_output();
  // Nothing is written, so this is a failure of the run.
  if (translate_open_files(listed_here ? &listed : &events) != 0)
    finish_program(report_error(&check, {400, TRANSLATE_STEP, std::nullopt, {}, save_position(), nullptr}));
  if (rounds.checking_definitions ||
      (check_options.all_definitions && !rounds.definitions_checked && can_read_again(check))) {
    if (rounds.checking_definitions)
      tell_definitions_checked(rounds);
    else
      tell_check_definitions(rounds);
    finish_program(ROUND_GOES_ON);
  }
  if (warn_of_leftover_bits(check)) finish_program(ROUND_GOES_ON);
  warn_of_unused_definitions(check);
  warn_of_files_read(check);
  // A FILE that had an error is not listed: a later round reads a blanked copy.
  if (listed_here && rounds.errors == 0)
    print(listing_text(listing));
  else if (!check_options.listing)
    print_summary(check);
  finish_program(closing_status(check, check.failed ? FILE_FAILED : FILE_CLEAN));
}
