// qvrlt-check: the options of a run, and the diagnostics its units print.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/program.h"

enum class Format { gnu, github };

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
  std::int32_t code = 0;  // of an error from the translator
};

// Prints a diagnostic and the notes that belong to it, in the chosen format.
void report(const Diagnostic& diagnostic, const std::vector<Diagnostic>& notes);
