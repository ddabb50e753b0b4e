// qvrlt-check: the options of a run, and the diagnostics its units print.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class Format { gnu, github };

struct CheckOptions {
  bool quiet = false;
  bool werror = false;
  bool unused = false;
  bool listing = false;  // on standard output, in place of the summary line
  Format format = Format::gnu;
  bool make_rule = false;
  std::optional<std::string> rule_file;    // -MF
  std::optional<std::string> rule_target;  // -MT
};

extern CheckOptions check_options;

// What a FILE came to; the program's status is the highest of them.
inline constexpr int FILE_CLEAN = 0;
inline constexpr int FILE_FAILED = 1;  // an error, or a warning under --werror
inline constexpr int FILE_UNREADABLE = 2;

// Checks one FILE with the run state as the program starts it and ends the process with the FILE's status;
// rules for -M go to `rule_fd`.
[[noreturn]] void check_file(const std::string& file, int rule_fd);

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
};

// Prints a diagnostic and the notes that belong to it, in the chosen format.
void report(const Diagnostic& diagnostic, const std::vector<Diagnostic>& notes);

// A name as Make reads it in a rule.
std::string make_escaped(std::string_view name);

// `qvrlt-check: MESSAGE` and a pointer to --help, then status 2.
[[noreturn]] void usage_error(std::string_view message);
// `qvrlt-check: MESSAGE` on standard error.
void complain(std::string_view message);
