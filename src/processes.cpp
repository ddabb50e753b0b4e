// The processes of qvrlt: translation with label expansion, reverse translation, the modulus check, the menu.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "kernels.h"
#include "label_memory.h"
#include "qvrlt.h"

namespace {

constexpr std::size_t LABEL_BUFFER_SIZE = std::size_t{1} << 16;

bool is_blank(int c) { return c == ' ' || c == '\t'; }

}  // namespace

// ---- Translation -----------------------------------------------------------

std::int32_t translate() {
  running_step = TRANSLATE_STEP;
  clear_bit_packer();
  forget_notes();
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

// Longer identifiers are compared but not remembered.
constexpr std::size_t NOTED_IDENTIFIER_LIMIT = 4096;

// Compares the identifier with the name as it is read, so a long one costs no memory; `text` receives
// it, blanks removed, as far as the limit.
bool identifier_matches(InStream& file, const std::string& file_name, const std::string& name, std::string& text) {
  std::size_t matched = 0;
  bool matching = true;
  for (;;) {
    const int c = read_char(file);
    if (c == END_OF_INPUT) throw_error(307, file_name);
    if (c == ')') return matching && matched == name.size();
    if (is_blank(c)) continue;
    if (text.size() <= NOTED_IDENTIFIER_LIMIT) text.push_back(static_cast<char>(c));
    if (!matching) continue;
    matching = matched < name.size() && name[matched] == static_cast<char>(c);
    ++matched;
  }
}

// What the search gives a meaning to; everything else it only counts.
constexpr std::array<bool, 256> SEARCH_OPENERS = [] {
  std::array<bool, 256> opens{};
  opens['-'] = opens['#'] = opens['('] = true;
  return opens;
}();

// True when one of the eight bytes of `word` is `wanted`.
constexpr bool holds(std::uint64_t word, unsigned char wanted) {
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  const std::uint64_t x = word ^ (ONES * wanted);
  return ((x - ONES) & ~x & (ONES << 7)) != 0;
}

// Passes over the buffered characters before the next one the search acts on, eight at a time.
void pass_plain_text(InStream& file) {
  const unsigned char* const data = file.buffer.get();
  std::size_t at = file.next;
  for (std::uint64_t word; file.end - at >= 8; at += 8) {
    std::memcpy(&word, data + at, 8);
    if (holds(word, '-') || holds(word, '#') || holds(word, '(')) break;
  }
  while (at < file.end && !SEARCH_OPENERS[data[at]]) ++at;
  move_position_over(data, file.next, at);
  file.next = at;
}

NotedPlace here(const InStream& file) { return {stream_offset(file), save_position()}; }

// Notes the definition just read when every one before it was noted too, so that the first of each
// identifier is the one remembered.
NotedDefinition* note_passed(NotedFile* notes, const std::string& identifier, const NotedPlace& body) {
  if (notes == nullptr || !notes->every_definition_noted) return nullptr;
  if (identifier.size() > NOTED_IDENTIFIER_LIMIT) {
    notes->every_definition_noted = false;
    return nullptr;
  }
  return note_definition(*notes, identifier, body);
}

// Leaves the definition file just after the ")" of the first definition named `name`, noting what it
// passes; returns the note of the one found, if it could be kept.
NotedDefinition* find_definition(InStream& file, const std::string& file_name, const std::string& name,
                                 NotedFile* notes) {
  for (;;) {
    pass_plain_text(file);
    const int c = read_char(file);
    if (c == END_OF_INPUT) {
      if (notes != nullptr && notes->every_definition_noted) notes->end = save_position();
      mon("Label definition was not found inside file.");
      throw_error(306, file_name);
    }
    if (c == '-') {
      skip_until(file, '\n');
    } else if (c == '#') {
      skip_until(file, '#');
    } else if (c == '(') {
      mon("Found a label definition. Checking identifier.");
      std::string identifier;
      const bool matches = identifier_matches(file, file_name, name, identifier);
      NotedDefinition* noted = note_passed(notes, identifier, here(file));
      if (matches) {
        mon("Identifier matches label name.");
        if (notes != nullptr && notes->every_definition_noted) notes->resume = here(file);
        return noted;
      }
      mon("Identifier does not match label name. Continuing search.");
    }
  }
}

void move_to(InStream& file, const NotedPlace& place) {
  if (!seek_in_stream(file, place.offset)) throw_error(400, running_step);
  restore_position(place.at);
}

// Searches on from where the file's last search stopped, when everything before that is in the notes.
NotedDefinition* search_definition(InStream& file, const std::string& file_name, const std::string& name,
                                   NotedFile* notes) {
  if (notes == nullptr || !notes->every_definition_noted) return find_definition(file, file_name, name, nullptr);
  if (notes->end) {
    restore_position(*notes->end);
    throw_error(306, file_name);
  }
  if (notes->resume) move_to(file, *notes->resume);
  return find_definition(file, file_name, name, notes);
}

void expand_body(InStream& file, const std::string& file_name, std::string* digits) {
  mon("Expanding label into output file.");
  for (;;) {
    curr_char = read_char(file);
    if (curr_char == ';') return;
    if (curr_char == END_OF_INPUT) throw_error(308, file_name);
    // Digits outside the body's comments are all it spells: comments are consumed by apply_character.
    if (digits != nullptr && (curr_char == '0' || curr_char == '1')) digits->push_back(static_cast<char>(curr_char));
    if (apply_character(file) != 0) throw_error(400, "apply_character(label_definition_file)");
  }
}

// A remembered file is read from memory; the stream holds its text only for the one expansion.
InStream borrow_text(NotedFile& notes) { return text_stream(std::move(notes.text), notes.size); }

void return_text(NotedFile& notes, InStream& text) { notes.text = std::move(text.buffer); }

InStream open_definition_file(const std::string& path, NotedFile*& notes) {
  if (notes != nullptr) return borrow_text(*notes);
  InStream file;
  if (!open_in_stream(file, path, LABEL_BUFFER_SIZE)) {
    mon("Failed to open location of definition.");
    throw_error(305, path);
  }
  mon("Opened location of definition.");
  notes = note_file(path, file.fd);
  if (notes == nullptr) return file;
  close_in_stream(file);
  return borrow_text(*notes);
}

void expand_definition(const std::string& path, const std::string& name) {
  NotedFile* notes = noted_file(path);
  NotedDefinition* definition = notes != nullptr ? find_note(*notes, name) : nullptr;
  if (definition != nullptr && definition->digits) {
    push_digits(*definition->digits);
    return;
  }
  InStream file = open_definition_file(path, notes);
  reset_position();
  mon("Searching for label definitions.");
  if (definition != nullptr)
    move_to(file, {definition->body_offset, definition->at});
  else
    definition = search_definition(file, path, name, notes);
  std::string digits;
  expand_body(file, path, definition != nullptr ? &digits : nullptr);
  if (definition != nullptr) note_digits(*definition, std::move(digits));
  if (notes != nullptr)
    return_text(*notes, file);
  else
    close_in_stream(file);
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
  expand_definition(path, name);
  restore_position(closing);
  in_label = false;
  mon("Finished label expansion process and cleaned up memory.");
  return 0;
}

// ---- Reverse translation ---------------------------------------------------

namespace {

void reverse_buffered_bytes(InStream& in, OutStream& out) {
  for (; in.next < in.end; ++in.next) {
    mon("Byte complete.");
    write_bytes(out, REVERSE_LINES[in.buffer[in.next]].data(), 9);
  }
}

void reverse_buffered_bytes_quietly(InStream& in, OutStream& out) {
  write_reverse_lines(in.buffer.get() + in.next, in.end - in.next, out);
  in.next = in.end;
}

}  // namespace

std::int32_t reverse() {
  running_step = REVERSE_STEP;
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
  running_step = MODBYTE_STEP;
  mon("Modulus file process detected. An output file will not be generated.");
  InStream in;
  if (!open_in_stream(in, *input_file_name, INPUT_BUFFER_SIZE)) throw_error(402, *input_file_name);
  ifile = std::move(in);
  mon("Successfully opened input file!");
  // Only the count modulo 8 is reported; a wide count keeps it right past 2^31 digits.
  std::uint64_t count = 0;
  for (;;) {
    // The counting kernels pass over comments, whose traces monitoring must show.
    if (!monitor_flag) count += count_plain_digits(*ifile);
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
  print_shown(*input_file_name);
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

// Typed answers are short; a small buffer is plenty.
constexpr std::size_t CONSOLE_BUFFER_SIZE = 4096;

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

// None when standard input ends before anything was typed.
std::optional<std::string> read_console_line() {
  int c = console_get();
  if (c == END_OF_INPUT) return std::nullopt;
  std::string text;
  for (; c != '\n' && c != END_OF_INPUT; c = console_get()) text.push_back(static_cast<char>(c));
  return text;
}

// The name asked for after one character is discarded; none when standard input ends first, which
// leaves the menu as Exit does instead of starting a run that could only fail.
std::optional<std::string> read_input_name(std::string_view prompt) {
  print(prompt);
  if (console_get() == END_OF_INPUT) return std::nullopt;
  return read_console_line();
}

void wait_for_enter() {
  print("Press ENTER to continue");
  console_get();
}

bool read_names(std::string_view input_prompt, const char* default_name) {
  const std::optional<std::string> input = read_input_name(input_prompt);
  if (!input) return false;
  set_input_file_name(*input);
  print("\nEnter the output file name (Default - \"");
  print(default_name);
  print("\"): ");
  const std::optional<std::string> typed = read_console_line();
  if (!typed || typed->empty())
    set_output_file_name(default_name);
  else
    output_file_name = *typed;
  return true;
}

void announce_run(std::string_view verb) {
  print(verb);
  print(" \"");
  print_shown(*input_file_name);
  print("\" to \"");
  print_shown(*output_file_name);
  print("\"...\n");
}

void finish_action() {
  print("Done.\n\n");
  wait_for_enter();
}

// Each action is false when standard input ended before a run could start.
bool menu_translate() {
  print("\nProcess: Translation");
  if (!read_names("\nEnter input file (file you wish to translate): ", DEFAULT_OUTPUT_NAME)) return false;
  announce_run("Translating");
  // A failed write must not pass for "Done.": it ends the program as on the command line.
  if (translate() != 0) throw_error(400, TRANSLATE_STEP);
  finish_action();
  return true;
}

bool menu_reverse() {
  print("\nProcess: Reverse Translation");
  if (!read_names("\nEnter input file (file you wish to reverse translate): ", REVERSE_OUTPUT_NAME)) return false;
  announce_run("Reverse translating");
  if (reverse() != 0) throw_error(400, REVERSE_STEP);
  finish_action();
  return true;
}

bool menu_modbyte() {
  print("\nProcess: Modulus File");
  const std::optional<std::string> input = read_input_name("\nEnter input file (file you wish to check): ");
  if (!input) return false;
  set_input_file_name(*input);
  print("Checking 8 bit divisibility for \"");
  print_shown(*input_file_name);
  print("\"...\n");
  modbyte();
  finish_action();
  return true;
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

std::int32_t leave_interface() {
  close_files_and_clear_malloc();
  mon("Exiting interface.");
  return 0;
}

}  // namespace

std::int32_t interface() {
  running_step = INTERFACE_STEP;
  mon("Enabling interface.");
  print("\n\nQuorvel Translator (QVRLT) | User Interface");
  console = in_stream_on(STDIN_FILENO, CONSOLE_BUFFER_SIZE);
  for (;;) {
    print_menu();
    std::int64_t option = 0;
    const OptionRead got = read_option(option);
    if (got == OptionRead::not_a_number) {
      discard_line();
      continue;
    }
    if (got == OptionRead::ended) option = 7;
    bool went_on = true;
    switch (option) {
      case 1: went_on = menu_translate(); break;
      case 2: went_on = menu_reverse(); break;
      case 3: went_on = menu_modbyte(); break;
      case 4: monitor_flag = !monitor_flag; break;
      case 5: show_screen(help); break;
      case 6: show_screen(version); break;
      case 7: return leave_interface();
      default: break;
    }
    if (!went_on) return leave_interface();
    running_step = INTERFACE_STEP;
    reset_position();
  }
}
