// qvrlt-dump's messages: names shown safely, and the one way the program fails.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dump/dump.h"
#include "io/output_guard.h"
#include "io/standard_output.h"

// Turns file names into text fit for messages and shell commands, and ends the program on an
// error. Both kinds of text hold printable ASCII alone, so a name can neither break a line nor
// send control codes to a terminal. Failures go through fail, which undoes the output before it
// reports; a broken pipe skips the message.
std::string shown_name(std::string_view name) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string shown;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      // Doubled, so that a backslash of the name is not read as the start of an escape.
      shown += "\\\\";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      const char escape[4] = {'\\', 'x', HEX[c >> 4], HEX[c & 0xF]};
      shown.append(escape, 4);
    } else {
      shown += ch;
    }
  }
  return shown;
}

namespace {

bool printable_ascii(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// bash's $'...': what is not printable ASCII as \n, \t or \xHH, so that the word holds no line feed of its own.
std::string ansi_c_quoted(std::string_view name) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string quoted = "$'";
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '\'') {
      quoted += '\\';
      quoted += ch;
    } else if (c == '\n' || c == '\t') {
      quoted += c == '\n' ? "\\n" : "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      // Two digits are the most bash reads after \x, so a hex digit next in the name stays text:
      // byte 0x01 before "2" gives \x012.
      const char escape[4] = {'\\', 'x', HEX[c >> 4], HEX[c & 0xF]};
      quoted.append(escape, 4);
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string shell_word(std::string_view name) {
  constexpr std::string_view SAFE = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./+-:=@%,";
  // An empty name passes the search too, but needs the quotes below: '' is still a word.
  if (!name.empty() && name.find_first_not_of(SAFE) == std::string::npos) return std::string(name);
  if (!printable_ascii(name)) return ansi_c_quoted(name);
  std::string quoted = "'";
  // Single quotes allow no escape inside, so a quote closes them, adds \' and reopens: it's
  // becomes 'it'\''s'.
  for (const char ch : name) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

void fail(int status, std::string_view message) {
  undo_output();
  std::string text = std::string(DUMP_PROGRAM) + ": ";
  text += message;
  text += '\n';
  write_standard_error(text);
  // Runs no destructors or atexit handlers: cleanup has to happen above.
  std::_Exit(status);
}

void fail_usage(std::string_view message) {
  std::string text(message);
  text += "\nTry 'qvrlt-dump --help' for more information.";
  fail(STATUS_USAGE, text);
}

void fail_on(std::string_view shown, int error) {
  // The pipe's reader has gone, so the status alone reports it.
  if (error == EPIPE) {
    undo_output();
    std::_Exit(STATUS_FAILED);
  }
  std::string message(shown);
  message += ": ";
  message += std::strerror(error);
  fail(STATUS_FAILED, message);
}
