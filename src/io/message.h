// Message formats: "%d" filled with the numbers given, in order, and "%s" with the detail.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

// Hands `text` the pieces of `format` with each "%d" filled with the next of `numbers`, and calls `detail`
// for "%s".
template <typename Text, typename Detail>
void fill_message(std::string_view format, std::initializer_list<std::int32_t> numbers, Text text, Detail detail) {
  const std::int32_t* next_number = numbers.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' && next_number != numbers.end()) {
      char digits[12];
      const auto written = std::to_chars(digits, digits + sizeof digits, *next_number++);
      text(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      detail();
      ++i;
    } else {
      text(format.substr(i, 1));
    }
  }
}
