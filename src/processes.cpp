// The processes of qvrlt: translation with label expansion, reverse translation, the modulus check, the menu.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "kernels.h"
#include "qvrlt.h"

namespace {

constexpr std::size_t LABEL_BUFFER_SIZE = std::size_t{1} << 16;

bool is_blank(int c) { return c == ' ' || c == '\t'; }

}  // namespace

// ---- Translation -----------------------------------------------------------

std::int32_t translate() {
  running_step = "translate()";
  clear_bit_packer();
  if (open_files() != 0) throw_error(400, "open_files()");
  for (;;) {
    if (!monitor_flag) pack_digits_and_write_bytes(*ifile, *ofile);
    curr_char = read_char(*ifile);
    if (curr_char == END_OF_INPUT) break;
    if (apply_character(*ifile) != 0) throw_error(400, "apply_character(label_definition_file)");
    if (ofile->failed) return 1;
  }
  if (!finish_out_stream(*ofile)) return 1;
  close_files_and_clear_malloc();
  return 0;
}

// ---- Label expansion -------------------------------------------------------

namespace {

// Reads the expansion's text up to `stop` from the input, keeping track of where its characters lie
// while the shown position stays at the opening "*".
std::string read_expansion_part(SavedPosition& at, char stop, bool star_is_error) {
  std::string text;
  for (;;) {
    const int c = read_byte(*ifile);
    if (c == END_OF_INPUT) throw_error(303, "");
    advance_position(at, c);
    if (c == stop) return text;
    if (star_is_error && c == '*') throw_error(304, "");
    if (!is_blank(c)) text.push_back(static_cast<char>(c));
  }
}

std::string read_identifier(InStream& file, const std::string& file_name) {
  std::string identifier;
  for (;;) {
    const int c = read_char(file);
    if (c == END_OF_INPUT) throw_error(307, file_name);
    if (c == ')') return identifier;
    if (!is_blank(c)) identifier.push_back(static_cast<char>(c));
  }
}

// Leaves the definition file just after the ")" of the first definition named `name`.
void find_definition(InStream& file, const std::string& file_name, const std::string& name) {
  for (;;) {
    const int c = read_char(file);
    if (c == END_OF_INPUT) {
      mon("Label definition was not found inside file.");
      throw_error(306, file_name);
    }
    if (c == '-') {
      skip_until(file, '\n');
    } else if (c == '#') {
      skip_until(file, '#');
    } else if (c == '(') {
      mon("Found a label definition. Checking identifier.");
      if (read_identifier(file, file_name) == name) {
        mon("Identifier matches label name.");
        return;
      }
      mon("Identifier does not match label name. Continuing search.");
    }
  }
}

void expand_body(InStream& file, const std::string& file_name) {
  mon("Expanding label into output file.");
  for (;;) {
    curr_char = read_char(file);
    if (curr_char == ';') return;
    if (curr_char == END_OF_INPUT) throw_error(308, file_name);
    if (apply_character(file) != 0) throw_error(400, "apply_character(label_definition_file)");
  }
}

}  // namespace

std::int32_t expand_label() {
  in_label = true;
  SavedPosition closing = save_position();
  const std::string name = read_expansion_part(closing, '@', true);
  mon("Found name of label.");
  std::string path = read_expansion_part(closing, '*', false);
  if (path.empty()) path = *input_file_name;
  mon("Found location of label.");
  InStream file;
  if (!open_in_stream(file, path, LABEL_BUFFER_SIZE)) {
    mon("Failed to open location of definition.");
    throw_error(305, path);
  }
  mon("Opened location of definition.");
  reset_position();
  mon("Searching for label definitions.");
  find_definition(file, path, name);
  expand_body(file, path);
  close_in_stream(file);
  restore_position(closing);
  in_label = false;
  mon("Finished label expansion process and cleaned up memory.");
  return 0;
}

// ---- Reverse translation ---------------------------------------------------

namespace {

using ReverseLine = std::array<char, 9>;

constexpr std::array<ReverseLine, 256> REVERSE_LINES = [] {
  std::array<ReverseLine, 256> lines{};
  for (unsigned value = 0; value < 256; ++value) {
    for (unsigned bit = 0; bit < 8; ++bit) lines[value][bit] = (value >> (7 - bit) & 1U) ? '1' : '0';
    lines[value][8] = '\n';
  }
  return lines;
}();

void reverse_buffered_bytes(InStream& in, OutStream& out) {
  for (; in.next < in.end; ++in.next) {
    mon("Byte complete.");
    write_bytes(out, REVERSE_LINES[in.buffer[in.next]].data(), 9);
  }
}

// Each line padded to 16 bytes, so one 16-byte copy writes it; the next line overwrites the padding.
using PaddedLine = std::array<char, 16>;

constexpr std::array<PaddedLine, 256> PADDED_LINES = [] {
  std::array<PaddedLine, 256> lines{};
  for (unsigned value = 0; value < 256; ++value)
    for (unsigned i = 0; i < 9; ++i) lines[value][i] = REVERSE_LINES[value][i];
  return lines;
}();

void reverse_buffered_bytes_quietly(InStream& in, OutStream& out) {
  while (in.next < in.end) {
    constexpr std::size_t padding = sizeof(PaddedLine) - 9;
    if (out.capacity - out.length < 9 + padding) flush_out_stream(out);
    const std::size_t count = std::min(in.end - in.next, (out.capacity - out.length - padding) / 9);
    const unsigned char* const from = in.buffer.get() + in.next;
    unsigned char* const to = out.buffer.get() + out.length;
    for (std::size_t i = 0; i < count; ++i) std::memcpy(to + 9 * i, PADDED_LINES[from[i]].data(), sizeof(PaddedLine));
    in.next += count;
    out.length += 9 * count;
  }
}

}  // namespace

std::int32_t reverse() {
  running_step = "reverse()";
  mon("Reversing process selected.");
  if (open_files() != 0) throw_error(400, "open_files()");
  while (ifile->next < ifile->end || refill(*ifile)) {
    if (monitor_flag)
      reverse_buffered_bytes(*ifile, *ofile);
    else
      reverse_buffered_bytes_quietly(*ifile, *ofile);
    if (ofile->failed) return 1;
  }
  if (!finish_out_stream(*ofile)) return 1;
  close_files_and_clear_malloc();
  return 0;
}

// ---- Modulus check ---------------------------------------------------------

namespace {

void skip_construct_or_fail(int stop, std::int32_t code) {
  int c;
  do {
    c = read_char(*ifile);
    if (c == END_OF_INPUT) throw_error(code, *input_file_name);
  } while (c != stop);
}

}  // namespace

std::int32_t modbyte() {
  running_step = "modbyte()";
  mon("Modulus file process detected. An output file will not be generated.");
  InStream in;
  if (!open_in_stream(in, *input_file_name, INPUT_BUFFER_SIZE)) throw_error(402, *input_file_name);
  ifile = std::move(in);
  mon("Successfully opened input file!");
  // Only the count modulo 8 is reported; a wide count keeps it right past 2^31 digits.
  std::uint64_t count = 0;
  for (;;) {
    count += count_plain_digits(*ifile);
    const int c = read_char(*ifile);
    if (c == END_OF_INPUT) break;
    switch (c) {
      case '#':
        mon("Multi-line comment detected.");
        skip_until(*ifile, '#');
        mon("Multi-line comment ended.");
        break;
      case '(':
        mon("Label definition detected.");
        skip_construct_or_fail(';', 308);
        mon("End of label definition.");
        break;
      case '*':
        mon("Label detected.");
        skip_construct_or_fail('*', 307);
        break;
      case '-':
        mon("Single line comment detected.");
        skip_until(*ifile, '\n');
        break;
      case '0':
      case '1':
        ++count;
        break;
      default:
        break;
    }
  }
  const unsigned overflowing = count % 8;
  print("\n\nFile \"");
  print(*input_file_name);
  print("\" modbyte result:\n");
  print_int(overflowing);
  print(" bits are overflowing.");
  print(overflowing != 0 ? "\tThe file doesn't have the right amount of bits to make complete byte."
                         : "\tThe file consists of complete bytes, and translation results will be correct.");
  close_files_and_clear_malloc();
  print("\n\n");
  return 0;
}

// ---- Interactive menu ------------------------------------------------------

namespace {

InStream console;

int console_peek() {
  if (console.next == console.end && !refill(console)) return END_OF_INPUT;
  return console.buffer[console.next];
}

int console_get() {
  const int c = console_peek();
  if (c != END_OF_INPUT) ++console.next;
  return c;
}

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

void discard_line() {
  int c;
  do c = console_get();
  while (c != '\n' && c != END_OF_INPUT);
}

enum class OptionRead { number, not_a_number, ended };

// A decimal number as scanf's %d takes it: white space skipped, optional sign, digits; the first other
// character stays unread. A number too large for 32 bits counts as no menu option.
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
  if (!is_digit(c)) return OptionRead::not_a_number;
  std::int64_t value = 0;
  while (is_digit(c)) {
    if (value <= INT32_MAX) value = value * 10 + (c - '0');
    console_get();
    c = console_peek();
  }
  option = negative ? -value : value;
  return OptionRead::number;
}

// A typed name ends at a NUL, as the file system will read it; the rest of the line is dropped.
std::string read_console_line() {
  std::string text;
  for (int c = console_get(); c != '\n' && c != END_OF_INPUT; c = console_get()) text.push_back(static_cast<char>(c));
  return text.substr(0, text.find('\0'));
}

void wait_for_enter() {
  print("Press ENTER to continue");
  console_get();
}

void read_names(std::string_view input_prompt, const char* default_name) {
  print(input_prompt);
  console_get();
  set_input_file_name(read_console_line());
  print("\nEnter the output file name (Default - \"");
  print(default_name);
  print("\"): ");
  const std::string typed = read_console_line();
  if (typed.empty())
    set_output_file_name(default_name);
  else
    output_file_name = typed;
}

void announce_run(std::string_view verb) {
  print(verb);
  print(" \"");
  print(*input_file_name);
  print("\" to \"");
  print(*output_file_name);
  print("\"...\n");
}

void finish_action() {
  print("Done.\n\n");
  wait_for_enter();
}

void menu_translate() {
  print("\nProcess: Translation");
  read_names("\nEnter input file (file you wish to translate): ", DEFAULT_OUTPUT_NAME);
  announce_run("Translating");
  // A failed write must not pass for "Done.": it ends the program as on the command line.
  if (translate() != 0) throw_error(400, "translate()");
  finish_action();
}

void menu_reverse() {
  print("\nProcess: Reverse Translation");
  read_names("\nEnter input file (file you wish to reverse translate): ", REVERSE_OUTPUT_NAME);
  announce_run("Reverse translating");
  if (reverse() != 0) throw_error(400, "reverse()");
  finish_action();
}

void menu_modbyte() {
  print("\nProcess: Modulus File");
  print("\nEnter input file (file you wish to check): ");
  console_get();
  set_input_file_name(read_console_line());
  print("Checking 8 bit divisibility for \"");
  print(*input_file_name);
  print("\"...\n");
  modbyte();
  finish_action();
}

void show_screen(void (*screen)()) {
  console_get();
  screen();
  wait_for_enter();
}

void print_menu() {
  print("\n\n----------------\n\n");
  print(monitor_flag ? "Monitoring: ON\n" : "Monitoring: OFF\n");
  print("\nPlease select an option:\n");
  print("\t1. Translate file\n");
  print("\t2. De-ranslate file (reverse translation)\n");
  print("\t3. Modulus file\n");
  print("\t4. Toggle monitoring\n");
  print("\t5. Display help menu\n");
  print("\t6. Display version menu\n");
  print("\t7. Exit\n");
  print("\nENTER OPTION NUMBER: ");
}

}  // namespace

std::int32_t interface() {
  mon("Enabling interface.");
  print("\n\nQuorvel Translator (QVRLT) | User Interface");
  console.fd = STDIN_FILENO;
  console.capacity = 4096;
  console.buffer = std::make_unique_for_overwrite<unsigned char[]>(console.capacity);
  for (;;) {
    print_menu();
    std::int64_t option = 0;
    const OptionRead got = read_option(option);
    if (got == OptionRead::not_a_number) {
      discard_line();
      continue;
    }
    if (got == OptionRead::ended) option = 7;
    switch (option) {
      case 1: menu_translate(); break;
      case 2: menu_reverse(); break;
      case 3: menu_modbyte(); break;
      case 4: monitor_flag = !monitor_flag; break;
      case 5: show_screen(help); break;
      case 6: show_screen(version); break;
      case 7:
        close_files_and_clear_malloc();
        mon("Exiting interface.");
        return 0;
      default: break;
    }
    reset_position();
  }
}
