// qvrlt-check: the options of a run, and the diagnostics its units print.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/program.h"

enum class Format { gnu, github, sarif };

struct CheckOptions {
  bool quiet = false;
  bool werror = false;
  bool unused = false;
  bool listing = false;  // on standard output, in place of the summary line
  Format format = Format::gnu;
  bool make_rule = false;
  bool phony_rules = false;               // -MP
  std::optional<std::string> rule_file;   // -MF
  std::vector<std::string> rule_targets;  // -MT as written, -MQ in Make's escapes
};

extern CheckOptions check_options;

// What a FILE came to; the program's status is the highest of them.
inline constexpr int FILE_CLEAN = 0;
inline constexpr int FILE_FAILED = 1;  // an error, or a warning under --werror
inline constexpr int FILE_UNREADABLE = 2;

// Checks one FILE with the run state as the program starts it and ends the process with the FILE's status;
// rules for -M go to `rule_fd`.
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

// ---- diagnostics.cpp ---------------------------------------------------------

enum class Severity { error, warning, note };

// A place in a file; line 0 when the message names no position.
struct Place {
  std::string file;
  std::int32_t line = 0;
  std::int32_t column = 0;
};

struct Diagnostic {
  Severity severity;
  Place place;
  std::string message;
  std::int32_t code = 0;       // of an error from the translator
  std::string_view rule = {};  // of a warning: its entry in WARNING_RULES
};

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
};

// Prints a diagnostic and the notes that belong to it, in the chosen format.
void report(const Diagnostic& diagnostic, const std::vector<Diagnostic>& notes);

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
