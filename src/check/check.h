// qvrlt-check: the options of a run, and the diagnostics its units print.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/program.h"
#include "qvrlt.h"
#include "rounds/error_notes.h"
#include "rounds/findings.h"
#include "rounds/rounds.h"

enum class Format { gnu, github, sarif };

struct CheckOptions {
  bool quiet = false;
  bool werror = false;
  bool unused = false;
  bool listing = false;  // on standard output, in place of the summary line
  bool all_definitions = false;
  Format format = Format::gnu;
  bool make_rule = false;
  bool phony_rules = false;                // -MP
  std::optional<std::string> rule_file;    // -MF
  std::vector<std::string> rule_targets;   // -MT as written, -MQ in Make's escapes
  std::uint64_t max_errors = MOST_ERRORS;  // errors reported a FILE; 0: no limit
};

extern CheckOptions check_options;

// What a FILE came to; the program's status is the highest of them.
inline constexpr int FILE_CLEAN = 0;
inline constexpr int FILE_FAILED = 1;  // an error, or a warning under --werror
inline constexpr int FILE_UNREADABLE = 2;

// Checks one FILE with the run state as the program starts it and ends the process with the FILE's status;
// rules for -M go to `rule_fd`. After an error it checks again, in a fresh process, with that error's text
// blanked, until a round ends without one or cannot go on.
[[noreturn]] void check_file(const std::string& file, int rule_fd);

// ---- rule_file.cpp -----------------------------------------------------------

// Where the children write the rule: standard output, a FIFO or device as it is, or a new file beside
// `target`, renamed over it at the end.
struct RuleFile {
  int fd = STDOUT_FILENO;
  std::string temporary;  // empty when written in place
  std::string target;
};

// Opens the file -MF names, or refuses it (status 2) when checking `files` reads it.
RuleFile open_rule_file(const std::vector<std::string>& files);
// Puts the rule in place, or, with a FILE that could not be read, leaves what was there; returns the
// program's status, 2 when that fails.
int close_rule_file(RuleFile& rule, int status);
// Whether `path`, met in an expansion of the FILE shown as `source_shown`, is the FILE itself.
bool names_the_source(const std::string& source_shown, const std::string& path);
// The FILE's rule, with the definition files met in every round, to `rule_out`.
void write_rule(const std::string& source_shown, const std::vector<std::string>& definition_files, int rule_out);
// ---- rounds.cpp: what the rounds of one FILE share -----------------------------

// What the rounds of a FILE share besides what every checker's rounds do.
struct FileRounds : Rounds {
  std::string standard_input;  // FILE "-", read once
  // With --all-definitions: rounds that expand every definition of the files read, once the source
  // translates without an error, and whether they have.
  bool checking_definitions = false;
  bool definitions_checked = false;
};

// Asks for the rounds that check every definition, and tells that they have.
void tell_check_definitions(const FileRounds& rounds);
void tell_definitions_checked(const FileRounds& rounds);
// Asks for the blank of the error's text, unless the FILE reports no more errors; true when a round follows.
bool ask_for_blank(const FileRounds& rounds, const ErrorReport& error);

// One round over FILE, which ends the process with its status.
[[noreturn]] void check_round(const std::string& file, int rule_fd, const FileRounds& rounds);

// ---- diagnostics.cpp ---------------------------------------------------------

// The warnings, each with an id and what it is about, for logs that list the rules they apply.
struct WarningRule {
  std::string_view id;
  std::string_view text;
};
inline constexpr WarningRule WARNING_RULES[] = {
    {"unclosed-comment", "A \"#\" comment runs to the end of the file"},
    {"semicolon-in-comment",
     "A \";\" inside a comment ends a definition where it is skipped, not where it is expanded"},
    {"bits-left-over", "Bits left over at the end are not written"},
    {"unused-definition", "A definition that nothing in its file expands"},
    {"unreachable-definition", "A second definition of a label, which expansions never reach"},
    {"byte-order-mark", "A file read starts with a UTF-8 byte order mark"},
    {"carriage-return", "A file read has carriage returns in its line ends"},
    {"stray-character", "A character outside the definitions of a definition file, which translation rejects"},
};

// A source of one expansion for each definition the search reaches in the files read (the source by its
// name, unless it is standard input, which cannot be read again), so that every body is checked.
std::string expansions_of_every_definition(const std::string& source, const std::vector<std::string>& definition_files);

// Prints a diagnostic and the notes that belong to it, in the chosen format.
void report(const Diagnostic& diagnostic, const std::vector<Diagnostic>& notes);
// The text `report` prints.
std::string formatted(const Diagnostic& diagnostic, const std::vector<Diagnostic>& notes);

// ---- sarif.cpp ---------------------------------------------------------------

// The children of --format=sarif send their results to the parent, which writes one log for all FILEs.
// Each call does nothing in the other formats.
void sarif_before_fork();
void sarif_in_child();
// In the parent, while the child runs: takes what it sends until it ends.
void sarif_after_fork();
// The log, on standard output, for a run that ends with `status`.
void write_sarif_log(const std::vector<std::string>& files, int status);

// In a child: a diagnostic with its notes, or a FILE that could not be read.
void send_sarif_result(const Diagnostic& diagnostic, const std::vector<Diagnostic>& notes);
void send_sarif_notification(const std::string& file, std::string_view message);
// Standard input copied into a file of its own, read again to place the results; standard input itself
// when that fails.
int sarif_standard_input();
