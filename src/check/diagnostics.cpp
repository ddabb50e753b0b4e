// qvrlt-check's diagnostics: file:line:col lines for editors, workflow commands for GitHub, Make's escapes.
#include <unistd.h>

#include "check.h"
#include "io/standard_output.h"

CheckOptions check_options;

namespace {

// GitHub's workflow commands: a message escapes "%" and line ends, a property ":" and "," as well.
std::string github_escaped(std::string_view text, bool property) {
  std::string out;
  for (const char c : text) {
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else if (property && c == ':')
      out += "%3A";
    else if (property && c == ',')
      out += "%2C";
    else
      out += c;
  }
  return out;
}

std::string_view severity_name(Severity severity) {
  switch (severity) {
    case Severity::error: return "error";
    case Severity::warning: return "warning";
    case Severity::note: break;
  }
  return "note";
}

std::string gnu_line(const Diagnostic& d) {
  std::string text = d.place.file;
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
  text += " file=" + github_escaped(d.place.file, true);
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

std::string formatted(const Diagnostic& diagnostic, const std::vector<Diagnostic>& notes) {
  if (check_options.format == Format::github) return github_line(diagnostic, notes);
  std::string text = gnu_line(diagnostic);
  for (const Diagnostic& note : notes) text += gnu_line(note);
  return text;
}

void report(const Diagnostic& diagnostic, const std::vector<Diagnostic>& notes) {
  if (check_options.format == Format::github)
    print(formatted(diagnostic, notes));
  else
    write_standard_error(formatted(diagnostic, notes));
}

std::string make_escaped(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '$')
      out += "$$";
    else if (c == ' ' || c == '#')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out;
}

void complain(std::string_view message) { write_standard_error("qvrlt-check: " + std::string(message) + "\n"); }

void usage_error(std::string_view message) {
  complain(message);
  write_standard_error("Try 'qvrlt-check --help' for more information.\n");
  std::_Exit(FILE_UNREADABLE);
}
