// The console: standard input read in small blocks, with the typed answers and numbers the menu asks for.
#include "io/console.h"

#include <unistd.h>

#include <climits>

#include "io/stream.h"

namespace {

// Typed answers are short; a small buffer is plenty.
constexpr std::size_t CONSOLE_BUFFER_SIZE = 4096;

// Shared by all the readers below, so bytes a refill took beyond one answer stay here for the next
// call.
InStream console;

int console_peek() {
  if (console.next == console.end && !refill(console)) return END_OF_INPUT;
  return console.data[console.next];
}

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

void open_console() { console = in_stream_on(STDIN_FILENO, CONSOLE_BUFFER_SIZE); }

int console_get() {
  const int c = console_peek();
  if (c != END_OF_INPUT) ++console.next;
  return c;
}

void discard_line() {
  int c;
  do c = console_get();
  while (c != '\n' && c != END_OF_INPUT);
}

OptionRead read_option(std::int64_t& option) {
  int c = console_peek();
  while (is_space(c)) {
    console_get();
    c = console_peek();
  }
  if (c == END_OF_INPUT) return OptionRead::ended;
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    console_get();
    c = console_peek();
  }
  // A sign is already consumed by now: "-x" leaves only the x unread, and `option` keeps its old
  // value.
  if (!is_digit(c)) return OptionRead::not_a_number;
  std::int64_t value = 0;
  while (is_digit(c)) {
    // Growth stops once the value passes INT32_MAX, so 64 bits cannot overflow: 2147483647
    // followed by 9 becomes 21474836479, and further digits are consumed without changing it.
    if (value <= INT32_MAX) value = value * 10 + (c - '0');
    console_get();
    c = console_peek();
  }
  option = negative ? -value : value;
  return OptionRead::number;
}

std::optional<std::string> read_console_line() {
  int c = console_get();
  if (c == END_OF_INPUT) return std::nullopt;
  std::string text;
  // The line feed is consumed but not stored, so an empty line gives an empty string rather than
  // none.
  for (; c != '\n' && c != END_OF_INPUT; c = console_get()) text.push_back(static_cast<char>(c));
  return text;
}
