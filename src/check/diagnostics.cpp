// qvrlt-check's diagnostics: file:line:col lines for editors, workflow commands for GitHub, or the SARIF log.
#include <unistd.h>

#include "check.h"
#include "io/standard_output.h"

// Turns diagnostics into text and picks their stream by check_options.format, so the options must
// be set before the first report. In the gnu format a diagnostic and its notes are separate lines
// on standard error; in the github format they fold into one command on standard output.
// Complaints about the run itself go to standard error in either format.
CheckOptions check_options;

namespace {

std::string_view severity_name(Severity severity) {
  switch (severity) {
    case Severity::error: return "error";
    case Severity::warning: return "warning";
    case Severity::note: break;
  }
  return "note";
}

std::string gnu_line(const Diagnostic& d) {
  std::string text = shown_in_hex(d.place.file);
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

// One workflow command; the notes become notices of their own, at their places.
std::string github_line(const Diagnostic& d) {
  std::string text = "::";
  text += severity_name(d.severity) == "note" ? "notice" : severity_name(d.severity);
  text += " file=" + github_escaped(shown_in_hex(d.place.file), true);
  if (d.place.line > 0) text += ",line=" + std::to_string(d.place.line) + ",col=" + std::to_string(d.place.column);
  if (d.code != 0) text += ",title=" + github_escaped("qvrlt-check [" + std::to_string(d.code) + "]", true);
  return text + "::" + github_escaped(d.message, false) + "\n";
}

}  // namespace

// What `report` prints; under --format=sarif, the gnu lines, which tell one result from another.
std::string formatted(const Diagnostic& diagnostic, const std::vector<Diagnostic>& notes) {
  if (check_options.format == Format::github) {
    std::string text = github_line(diagnostic);
    for (const Diagnostic& note : notes) text += github_line(note);
    return text;
  }
  std::string text = gnu_line(diagnostic);
  for (const Diagnostic& note : notes) text += gnu_line(note);
  return text;
}

void report(const Diagnostic& diagnostic, const std::vector<Diagnostic>& notes) {
  if (check_options.format == Format::sarif)
    send_sarif_result(diagnostic, notes);
  else if (check_options.format == Format::github)
    print(formatted(diagnostic, notes));
  else
    write_standard_error(formatted(diagnostic, notes));
}
