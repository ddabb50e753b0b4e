// qvrlt-check's diagnostics: file:line:col lines for editors, workflow commands for GitHub, Make's escapes.
#include <unistd.h>

#include "check.h"
#include "io/standard_output.h"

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

std::string github_line(const Diagnostic& d, const std::vector<Diagnostic>& notes) {
  std::string text = "::";
  text += severity_name(d.severity);
  text += " file=" + github_escaped(shown_in_hex(d.place.file), true);
  if (d.place.line > 0) text += ",line=" + std::to_string(d.place.line) + ",col=" + std::to_string(d.place.column);
  std::string message = d.message;
  for (const Diagnostic& note : notes) {
    std::string shown = gnu_line(note);
    shown.pop_back();
    message += "\n" + shown;
  }
  return text + "::" + github_escaped(message, false) + "\n";
}

}  // namespace

void report(const Diagnostic& diagnostic, const std::vector<Diagnostic>& notes) {
  if (check_options.format == Format::github) {
    print(github_line(diagnostic, notes));
    return;
  }
  std::string text = gnu_line(diagnostic);
  for (const Diagnostic& note : notes) text += gnu_line(note);
  write_standard_error(text);
}
