// The console: what the menu reads from standard input, typed answers and option numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

void open_console();

// The next character typed, or END_OF_INPUT once standard input has ended.
int console_get();
void discard_line();

enum class OptionRead { number, not_a_number, ended };

// A decimal number as scanf's %d takes it: white space skipped, optional sign, digits; the first other
// character stays unread. A number too large for 32 bits counts as no menu option.
OptionRead read_option(std::int64_t& option);

// The rest of the line; none when standard input ends before anything was typed.
std::optional<std::string> read_console_line();
