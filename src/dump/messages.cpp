// qvrlt-dump's names shown safely, in its comments, messages and shell commands.
#include "dump/dump.h"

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
  if (!shown.empty() && shown.find_first_not_of(SAFE) == std::string::npos) return shown;
  std::string quoted = "'";
  for (const char ch : shown) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}
