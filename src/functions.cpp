// Run support of qvrlt: the run state, the position rule, files of a run, trace and errors, the character
// processor and bit packer, and the screens.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "io/files.h"
#include "io/message.h"
#include "io/output_guard.h"
#include "labels/output_check.h"
#include "notation.h"
#include "qvrlt.h"

std::optional<std::string> input_file_name;
std::optional<std::string> output_file_name;
std::optional<InStream> ifile;
std::optional<OutStream> ofile;
std::int32_t line = 1;
std::int32_t column = 1;
std::int32_t process = PROCESS_TRANSLATE;
bool monitor_flag = false;
bool in_label = false;
int curr_char = END_OF_INPUT;
bool output_guards_definition_files = false;
std::string_view running_step = TRANSLATE_STEP;

// ---- Position ------------------------------------------------------------

namespace {

constexpr int NOTHING_READ = -2;

// The character read last by the active scanner; decides where the next one lies.
int last_read = NOTHING_READ;

}  // namespace

void reset_position() {
  line = 1;
  column = 1;
  last_read = NOTHING_READ;
}

SavedPosition save_position() { return {line, column, last_read}; }

void restore_position(const SavedPosition& saved) {
  line = saved.line;
  column = saved.column;
  last_read = saved.last_read;
}

void move_position(int character) {
  SavedPosition at = save_position();
  advance_position(at, character);
  restore_position(at);
}

// The rule applied to the first character, then to the rest in one step: down the line feeds before the
// last character, or along the line.
void move_position(const Stretch& read) {
  if (read.length == 0) return;
  move_position(read.first);
  if (read.length == 1) return;
  if (read.newlines > 0) {
    line = saturating_add(line, read.newlines);
    column = saturating_add(0, read.columns);
  } else {
    column = saturating_add(column, read.columns);
  }
  last_read = read.last;
}

void fail_running_step() { throw_error(400, running_step); }

bool refill_input(InStream& stream) {
  if (refill(stream)) return true;
  if (stream.failed) fail_running_step();
  return false;
}

int read_char(InStream& stream) {
  const int character = read_input_byte(stream);
  move_position(character);
  return character;
}

int skip_until(InStream& stream, int stop) {
  for (int c = read_char(stream);; c = read_char(stream))
    if (c == stop || c == END_OF_INPUT) return c;
}

// ---- Files of a run --------------------------------------------------------

std::int32_t set_input_file_name(std::string_view name) {
  input_file_name = std::string(name);
  return 0;
}

std::int32_t set_output_file_name(std::string_view name) {
  std::string full(name);
  if (name.find('.') == std::string_view::npos && !names_a_special_file(full))
    full += process == PROCESS_REVERSE ? ".qvrl" : ".bin";
  output_file_name = std::move(full);
  return 0;
}

std::int32_t open_files() {
  mon("Opening input and output files.");
  const std::string& out_name = *output_file_name;
  const std::string& in_name = *input_file_name;
  if (names_share_a_regular_file(in_name, out_name) ||
      (output_guards_definition_files && output_is_a_definition_file(in_name, out_name)))
    throw_error(401, out_name);
  OutStream out;
  const bool out_opened = open_out_stream(out, out_name);
  if (out_opened) ofile = std::move(out);
  InStream in;
  const bool in_opened = open_in_stream(in, in_name, INPUT_BUFFER_SIZE);
  if (in_opened) ifile = std::move(in);
  if (!out_opened || (in_opened && descriptors_share_a_file(ifile->fd, ofile->fd))) throw_error(401, out_name);
  mon("Successfully opened output file!");
  if (!in_opened) throw_error(402, in_name);
  mon("Successfully opened input file!");
  return 0;
}

void close_files_and_clear_malloc() {
  mon("Closing input and output files.");
  if (ifile) {
    close_in_stream(*ifile);
    ifile.reset();
    mon("Closed input file!");
  }
  if (ofile) {
    if (ofile->fd >= 0) finish_out_stream(*ofile);
    complete_output();
    ofile.reset();
    mon("Closed output file!");
  }
  mon("Freeing allocated memory.");
  output_file_name.reset();
  input_file_name.reset();
  mon("Memory freed!");
}

// ---- Trace and errors ------------------------------------------------------

// The position part of a trace line is put together first, so a line costs two appends, not six.
void mon(std::string_view message) {
  if (!monitor_flag) return;
  char tail[48];
  char* at = std::copy_n("\t| Ln ", 6, tail);
  at = std::to_chars(at, tail + sizeof tail, line).ptr;
  at = std::copy_n(", col ", 6, at);
  at = std::to_chars(at, tail + sizeof tail, column).ptr;
  *at++ = '\n';
  print(Channel::messages, message);
  print(Channel::messages, std::string_view(tail, static_cast<std::size_t>(at - tail)));
}

void route_run_messages() { keep_messages_off_stdout(output_file_name && leads_to_standard_output(*output_file_name)); }

namespace {

struct ErrorEntry {
  std::int32_t code;
  std::string_view message;
};

constexpr ErrorEntry ERROR_TABLE[] = {
    {100, "Unrecognized flag: \"%s\"."},
    {101, "No argument passed for the flag: \"%s\"."},
    {102, "No file was input. Please pass a quorvel file."},
    {200, "Ln %d, col %d: Unrecognized character: \"%s\"."},
    {300, ""},
    {301, "Ln %d, col %d: Cannot use label expansion inside of label definition."},
    {302, "Ln %d, col %d: Cannot define labels inside of label definitions."},
    {303, "Ln %d, col %d: Unclosed label expansion."},
    {304, "Ln %d, col %d: No '@' character was found to specify label definition location."},
    {305, "Ln %d, col %d: Could not open label definition location file: \"%s\"."},
    {306, "Ln %d, col %d: Could not find label definition in file: \"%s\"."},
    {307, "Ln %d, col %d: Unclosed label found in file: \"%s\"."},
    {308, "Ln %d, col %d: Unclosed label definition found in file: \"%s\"."},
    {400, "Unsuccessful execution of the process: \"%s\"."},
    {401, "Could not open output file: \"%s\"."},
    {402, "Could not open input file: \"%s\"."},
};

constexpr std::string_view UNKNOWN_CODE_MESSAGE = "Ln %d, col %d: [UNKNOWN ERROR CODE] - MSG: \"%s\".";

}  // namespace

std::string_view error_message(std::int32_t code) {
  for (const ErrorEntry& entry : ERROR_TABLE)
    if (entry.code == code) return entry.message;
  return UNKNOWN_CODE_MESSAGE;
}

namespace {

// Prints the message of `code`, with the detail as shown to the reader, and the code line after it.
void print_error(std::int32_t code, std::string_view detail) {
  const auto text = [](std::string_view piece) { print(Channel::messages, piece); };
  fill_message(error_message(code), {line, column}, text, [detail] { print_shown(Channel::messages, detail); });
  text("\t(Error Code: ");
  print_int(Channel::messages, code);
  text(")\n");
}

// Nothing buffered is written: the output is undone as far as the guard allows, then closed.
void remove_output() {
  undo_output();
  if (!ofile) return;
  if (ofile->fd >= 0) ::close(ofile->fd);
  ofile.reset();
}

}  // namespace

void throw_error(std::int32_t code, std::string_view detail) {
  if (error_hook != nullptr) error_hook(code, detail);
  print_error(code, detail);
  flush_stdout();
  remove_output();
  if (ifile) {
    close_in_stream(*ifile);
    ifile.reset();
  }
  output_file_name.reset();
  input_file_name.reset();
  exit_program(code & 0xFF);
}

// Messages that could not be written make a run unsuccessful; standard error is all that is left to say so.
void exit_program(int status) {
  flush_stdout();
  if (standard_output_failed() && status == 0) {
    std::string message;
    const auto append = [&message](std::string_view text) { message += text; };
    fill_message(error_message(400), {line, column}, append, [&append] { append("flush_stdout()"); });
    message += "\t(Error Code: 400)\n";
    write_standard_error(message);
    status = 400 & 0xFF;
  }
  std::_Exit(status);
}

// ---- Character processor and bit packer ------------------------------------

namespace {

void skip_definition(InStream& stream) {
  mon("Ignoring label definition.");
  for (;;) {
    const int c = read_char(stream);
    if (skipped_definition_hook != nullptr) skipped_definition_hook(c);
    if (c == DEFINITION_CLOSE) break;
    if (c == DEFINITION_OPEN) {
      mon("Caught label definition inside of label definition.");
      throw_error(302, "");
    }
    if (c == END_OF_INPUT) throw_error(308, "Input File or Label Definition Location File?");
  }
  mon("End of label definition.");
}

}  // namespace

std::int32_t apply_character(InStream& stream) {
  switch (curr_char) {
    case DIGIT_ZERO:
    case DIGIT_ONE:
      if (push_bit(curr_char) != 0) throw_error(400, "push_bit(curr_char)");
      break;
    case LINE_COMMENT:
      mon("Single line comment detected.");
      skip_until(stream, LINE_FEED);
      break;
    case BLOCK_COMMENT:
      mon("Multi-line comment detected.");
      if (const SavedPosition opening = save_position(); skip_until(stream, BLOCK_COMMENT) == END_OF_INPUT)
        if (unclosed_comment_hook != nullptr) unclosed_comment_hook(opening);
      mon("Multi-line comment ended.");
      break;
    case EXPANSION_MARK:
      mon("Label detected.");
      if (in_label) {
        mon("Label is nestled inside of label.");
        throw_error(301, "");
      }
      expand_label();
      break;
    case LINE_FEED:
    case BLANKS[0]:
    case BLANKS[1]: break;
    case DEFINITION_OPEN:
      if (in_label) {
        mon("Caught label definition inside of label definition.");
        throw_error(302, "");
      }
      skip_definition(stream);
      break;
    default: {
      mon("Caught unrecognized character.");
      if (rejected_character_hook != nullptr) rejected_character_hook(stream);
      // The character as a C text, which is empty for a NUL; a terminal is shown the escape instead.
      const char text = static_cast<char>(curr_char);
      const bool shown_empty = text == '\0' && !channel_is_terminal(Channel::messages);
      throw_error(200, std::string_view(&text, shown_empty ? 0 : 1));
    }
  }
  return 0;
}

namespace {

std::uint8_t byte = 0;
std::uint16_t position = 0;
SavedPosition first_digit{};  // of the byte being packed, kept only for byte_hook

}  // namespace

void clear_bit_packer() {
  byte = 0;
  position = 0;
}

std::int32_t push_bit(int digit) {
  if (position == 0 && byte_hook != nullptr) first_digit = save_position();
  byte = static_cast<std::uint8_t>(byte * 2 + (digit - DIGIT_ZERO));
  ++position;
  if (position == 8) {
    mon("Byte full. Pushing byte to output file.");
    if (byte_hook != nullptr) byte_hook(first_digit, save_position());
    write_byte(*ofile, byte);
    mon("Byte push done.");
    position = 0;
    byte = 0;
    mon("Byte and position reset.");
  }
  return 0;
}

// The bulk kernels take the packer over and leave it as push_bit would have.
PackerState packer_state() { return {byte, position}; }

void set_packer_state(PackerState state) {
  byte = state.byte;
  position = state.position;
}

// ---- Screens -------------------------------------------------------------

void help() {
  print_lines({
      "\n\nQuorvel Translator (QVRLT) | Help\n",
      "----------------\n",
      "Syntax: QVRLT 'file.qvrl'\n",
      "Flags:",
      "+\t -o [string], --output [string]: Changes the output file name.",
      "+\t -i [string], --input [string]: Selects the input file.",
      "+\t -r, --reverse: Translates binary files into editable qvrl format.",
      "+\t -8, --modbytes: Checks to find if the QVRL in file is divisible by 8 (to catch incomplete bytes).",
      "+\t -h, --help: Displays help menu.",
      "+\t -v, --ver, --version: Displays QVRLT version information.",
      "+\t --monitor: Prints translation process.",
      "+\t --interface: Allows for UI/menu use of QVRLT over command.",
      "\n",
  });
}

void version() {
  print_lines({
      "\n\nQuorvel Translator (QVRLT) | Version\n",
      "----------------\n",
      "Version: v1.0\n",
      "Released: __ _________, 2026",
      "qvrlt turns Quorvel source, bits written as text, into binary files,",
      "and any file of bytes back into Quorvel source.",
      "Written by the qvrlt developers for hand-made fixtures, headers and packets.",
      "Free to use and share; see the README and the manual for the notation.",
      "\n",
  });
}
