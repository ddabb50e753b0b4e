// Names and texts from outside, written for each reader that meets them: a terminal, a tool reading
// diagnostics, the dump's comments, a shell, Make, and GitHub's workflow commands.
#pragma once

#include <array>
#include <string>
#include <string_view>

inline constexpr char HEX_DIGITS[] = "0123456789abcdef";

// The dump's text column, as xxd shows it: printable ASCII as itself, every other byte (line feeds too) as a dot.
inline constexpr std::array<char, 256> DUMP_ASCII = [] {
  std::array<char, 256> text{};
  for (unsigned value = 0; value < 256; ++value) text[value] = value >= 0x20 && value < 0x7F ? char(value) : '.';
  return text;
}();

// Terminal: control characters, bytes that are not valid UTF-8, C1 controls and the byte order mark as
// escapes (\n, \x9b, ...); printable UTF-8 as it is.
std::string shown_on_terminal(std::string_view text);
// Tools: the same with every escape as \xHH, so that a diagnostic's fields hold no control character.
std::string shown_in_hex(std::string_view text);
// Either, handed piece by piece to `out` without allocating, for the new-handler's message.
using PieceOut = void (*)(void* context, std::string_view piece);
void show_on_terminal(std::string_view text, bool named, PieceOut out, void* context);

// Dump ASCII: printable ASCII alone, `\n`, `\\` and `\xHH`, so that a line feed in a name cannot end a comment.
std::string shown_name(std::string_view name);
// A name as one word for bash: as it is when safe, in single quotes, or as $'...' when it holds a control
// character or a byte outside printable ASCII.
std::string shell_word(std::string_view name);

// Make: each byte kept, `$` as `$$`, a blank, `#` or `:` after a backslash.
std::string make_escaped(std::string_view name);

// A URI's path: every byte but letters, digits, "-._~" and `also_kept` as %HH, in upper case as URIs
// usually write it.
std::string percent_encoded(std::string_view path, std::string_view also_kept);

// GitHub's workflow commands: a message escapes "%" and line ends, a property ":" and "," as well.
std::string github_escaped(std::string_view text, bool property);
