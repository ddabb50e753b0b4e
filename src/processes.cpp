// The processes of qvrlt: translation, reverse translation, the modulus check, the menu.
#include <algorithm>
#include <optional>

#include "io/console.h"
#include "io/files.h"
#include "io/output_guard.h"
#include "labels/definitions.h"
#include "notation.h"
#include "qvrlt.h"

// ---- Translation -----------------------------------------------------------

namespace {

// Lets the kernel pack the plain run that starts the buffered input, as apply_character would, emptying
// the output's buffer whenever the kernel stops for room.
void pack_plain_run(InStream& in, OutStream& out) {
  for (;;) {
    if (out.capacity - out.length < PACKING_ROOM) flush_out_stream(out);
    PackedOutput bytes{out.buffer.get(), out.capacity, out.length};
    const PackRun run = pack_in_bulk(in.data, in.next, in.end, packer_state(), bytes);
    out.length = bytes.length;
    in.next = run.next;
    set_packer_state(run.packer);
    move_position(run.read);
    if (run.read.length == 0 || out.capacity - out.length >= PACKING_ROOM) return;
  }
}

}  // namespace

std::int32_t translate() {
  start_process(TRANSLATE_STEP);
  run_support.output_guards_definition_files = true;
  route_run_messages();
  clear_bit_packer();
  if (open_files() != 0) throw_error(400, "open_files()");
  if (translate_open_files() != 0) return 1;
  close_files_and_clear_malloc();
  return 0;
}

namespace {

// Non-zero when the output could not be written.
std::int32_t translate_input(bool in_bulk) {
  for (;;) {
    if (in_bulk) pack_plain_run(*ifile, *ofile);
    curr_char = read_char(*ifile);
    if (curr_char == END_OF_INPUT) break;
    if (apply_character(*ifile) != 0) throw_error(400, "apply_character(label_definition_file)");
    if (ofile->failed) return 1;
  }
  return finish_out_stream(*ofile) ? 0 : 1;
}

}  // namespace

std::int32_t translate_open_files(const TranslationEvents* events) {
  DefinitionMemory definitions;
  run_support.input_read_once = read_once_file(ifile->fd);
  run_support.events = events;
  // Monitoring traces every search, and replayed digits have no places for byte events to tell: both
  // read each body from its file.
  const bool quiet = !monitor_flag && !wants_byte_events();
  run_support.definitions = quiet ? &definitions : nullptr;
  const std::int32_t status = translate_input(quiet);
  run_support.events = nullptr;
  run_support.definitions = nullptr;
  return status;
}

// ---- Reverse translation ---------------------------------------------------

namespace {

void reverse_buffered_bytes(InStream& in, OutStream& out) {
  for (; in.next < in.end; ++in.next) {
    mon("Byte complete.");
    const std::string_view line = reverse_line(in.data[in.next]);
    write_bytes(out, line.data(), line.size());
  }
}

// The kernel layer writes the lines straight into the output's buffer, as many as fit.
void reverse_buffered_bytes_quietly(InStream& in, OutStream& out) {
  while (in.next < in.end) {
    if (out.capacity - out.length < REVERSE_LINE_LENGTH + REVERSE_PADDING) flush_out_stream(out);
    const std::size_t count =
        std::min(in.end - in.next, (out.capacity - out.length - REVERSE_PADDING) / REVERSE_LINE_LENGTH);
    reverse_lines(in.data + in.next, count, out.buffer.get() + out.length);
    in.next += count;
    out.length += REVERSE_LINE_LENGTH * count;
  }
}

}  // namespace

std::int32_t reverse() {
  start_process(REVERSE_STEP);
  route_run_messages();
  mon("Reversing process selected.");
  if (open_files() != 0) throw_error(400, "open_files()");
  while (ifile->next < ifile->end || refill_input(*ifile)) {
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

// The digits of the plain run that starts the buffered input, counted by the kernel.
std::uint64_t count_plain_run(InStream& in) {
  const CountRun run = count_in_bulk(in.data, in.next, in.end);
  in.next = run.next;
  move_position(run.read);
  return run.digits;
}

}  // namespace

std::int32_t modbyte() {
  start_process(MODBYTE_STEP);
  mon("Modulus file process detected. An output file will not be generated.");
  InStream in;
  if (!open_in_stream(in, *input_file_name, INPUT_BUFFER_SIZE)) throw_error(402, *input_file_name);
  ifile = std::move(in);
  mon("Successfully opened input file!");
  // Only the count modulo 8 is reported; a wide count keeps it right past 2^31 digits.
  std::uint64_t count = 0;
  for (;;) {
    // The counting kernels pass over comments, whose traces monitoring must show.
    if (!monitor_flag) count += count_plain_run(*ifile);
    const int c = read_char(*ifile);
    if (c == END_OF_INPUT) break;
    switch (c) {
      case BLOCK_COMMENT:
        mon("Multi-line comment detected.");
        skip_until(*ifile, BLOCK_COMMENT);
        mon("Multi-line comment ended.");
        break;
      case DEFINITION_OPEN:
        mon("Label definition detected.");
        skip_construct_or_fail(DEFINITION_CLOSE, 308);
        mon("End of label definition.");
        break;
      case EXPANSION_MARK:
        mon("Label detected.");
        skip_construct_or_fail(EXPANSION_MARK, 307);
        break;
      case LINE_COMMENT:
        mon("Single line comment detected.");
        skip_until(*ifile, LINE_FEED);
        break;
      case DIGIT_ZERO:
      case DIGIT_ONE: ++count; break;
      default: break;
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
  keep_messages_off_stdout(false);
  let_signals_in();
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
  start_process(INTERFACE_STEP);
  mon("Enabling interface.");
  print("\n\nQuorvel Translator (QVRLT) | User Interface");
  open_console();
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
    start_process(INTERFACE_STEP);
    reset_position();
  }
}
