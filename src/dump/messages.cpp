// qvrlt-dump's messages: names shown safely, and the one way the program fails.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dump/dump.h"
#include "io/output_guard.h"
#include "io/standard_output.h"

// Makes names printable and ends the program with a message and a status. shown_name escapes
// control, non-ASCII and backslash bytes, so 0x1B reads \x1b, and shell_word quotes that result
// where needed. fail_usage and fail_on build their text for fail, which undoes the output, prints
// and exits, so none of the three returns.
std::string shown_name(std::string_view name) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string shown;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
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

std::string shell_word(std::string_view name) {
  const std::string shown = shown_name(name);
  constexpr std::string_view SAFE = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./+-:=@%,";
  // An empty name fails this test and is quoted as '', so it still counts as a word.
  if (!shown.empty() && shown.find_first_not_of(SAFE) == std::string::npos) return shown;
  std::string quoted = "'";
  // A quote cannot stand inside single quotes: a'b becomes 'a'\''b'.
  for (const char ch : shown) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

void fail(int status, std::string_view message) {
  undo_output();
  std::string text = std::string(DUMP_PROGRAM) + ": ";
  text += message;
  text += '\n';
  write_standard_error(text);
  std::_Exit(status);
}

void fail_usage(std::string_view message) {
  std::string text(message);
  text += "\nTry 'qvrlt-dump --help' for more information.";
  fail(STATUS_USAGE, text);
}

void fail_on(std::string_view shown, int error) {
  // The reader of the pipe has gone, so the status alone tells of it.
  if (error == EPIPE) {
    undo_output();
    std::_Exit(STATUS_FAILED);
  }
  std::string message(shown);
  message += ": ";
  message += std::strerror(error);
  fail(STATUS_FAILED, message);
}
