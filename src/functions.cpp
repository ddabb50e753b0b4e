// Run support of qvrlt: the run state, the position rule, files of a run, the trace, the character
// processor and bit packer, and the screens.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "io/files.h"
#include "io/message.h"
#include "io/output_guard.h"
#include "labels/constructs.h"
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
RunSupport run_support;

void start_process(std::string_view running_step) {
  run_support = RunSupport{};
  run_support.running_step = running_step;
}

// ---- Position ------------------------------------------------------------

namespace {

// Negative, so no byte value equals it. reset_position puts it back, or the first character of a
// new scan would be placed by the last one of the scan before.
constexpr int NOTHING_READ = -2;

// The character read last by the active scanner; decides where the next one lies.
int last_read = NOTHING_READ;

}  // namespace

void reset_position() {
  line = 1;
  column = 1;
  last_read = NOTHING_READ;
}

// last_read belongs to the position: restored without it, line and column would be right but the
// next character could be placed wrongly.
SavedPosition save_position() { return {line, column, last_read}; }

void restore_position(const SavedPosition& saved) {
  line = saved.line;
  column = saved.column;
  last_read = saved.last_read;
}

// The rule itself is in advance_position, which works on a copy; the globals are loaded into it
// and written back together.
void move_position(int character) {
  SavedPosition at = save_position();
  advance_position(at, character);
  restore_position(at);
}

// The rule applied to the first character, then to the rest in one step: down the line feeds before the
// last character, or along the line.
void move_position(const Stretch& read) {
  // An empty stretch has no first or last character, so nothing may change, last_read included.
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

void fail_running_step() { throw_error(400, run_support.running_step); }

// False means the true end of the input; a failed read ends the run here, so callers need not tell
// the two apart.
bool refill_input(InStream& stream) {
  if (refill(stream)) return true;
  if (stream.failed) fail_running_step();
  return false;
}

int read_char(InStream& stream) {
  const int character = read_byte(stream);
  if (character == END_OF_INPUT && stream.failed) [[unlikely]]
    fail_running_step();
  move_position(character);
  return character;
}

// The reader of labels/, with a read error made error 400.

int skip_until(InStream& stream, int stop) {
  const int last = skip_moving(stream, stop);
  if (last == END_OF_INPUT && stream.failed) fail_running_step();
  return last;
}

// ---- Files of a run --------------------------------------------------------

std::int32_t set_input_file_name(std::string_view name) {
  input_file_name = std::string(name);
  return 0;
}

// The process must be set before this call, as it picks the suffix: out becomes out.bin, or
// out.qvrl in reverse. A dot anywhere in the name, even in a directory part, leaves it as given.
std::int32_t set_output_file_name(std::string_view name) {
  std::string full(name);
  if (name.find('.') == std::string_view::npos && !names_a_special_file(full))
    full += process == PROCESS_REVERSE ? ".qvrl" : ".bin";
  output_file_name = std::move(full);
  return 0;
}

namespace {

// Writing the output would destroy the input, or a file the translation's expansions read.
bool output_destroys_a_file_read(const std::string& in_name, const std::string& out_name) {
  if (names_share_a_regular_file(in_name, out_name)) return true;
  if (!run_support.output_guards_definition_files) return false;
  const std::optional<bool> read = output_is_a_definition_file(in_name, out_name);
  if (!read) fail_running_step();
  return *read;
}

}  // namespace

std::int32_t open_files() {
  mon("Opening input and output files.");
  const std::string& out_name = *output_file_name;
  const std::string& in_name = *input_file_name;
  if (output_destroys_a_file_read(in_name, out_name)) throw_error(401, out_name);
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
    // Finished before complete_output, so the output can still be undone while its last bytes are
    // going out.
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

// ---- Trace ------------------------------------------------------

// The position part of a trace line is put together first, so a line costs two appends, not six.
void mon(std::string_view message) {
  // push_bit alone calls this three times for a full byte, so a run without the trace must leave
  // before any formatting.
  if (!monitor_flag) return;
  // Room for the longest case: two texts of 6, two numbers of up to 11 characters with the sign,
  // and the line feed make 35.
  char tail[48];
  char* at = std::copy_n("\t| Ln ", 6, tail);
  at = std::to_chars(at, tail + sizeof tail, line).ptr;
  at = std::copy_n(", col ", 6, at);
  at = std::to_chars(at, tail + sizeof tail, column).ptr;
  *at++ = '\n';
  print(Channel::messages, message);
  print(Channel::messages, std::string_view(tail, static_cast<std::size_t>(at - tail)));
}

// Call it once the output name is set; without one it passes false. Messages on standard output
// would otherwise mix with the bytes written there.
void route_run_messages() { keep_messages_off_stdout(output_file_name && leads_to_standard_output(*output_file_name)); }

// ---- Character processor and bit packer ------------------------------------

namespace {

void skip_definition(InStream& stream) {
  mon("Ignoring label definition.");
  const SavedPosition opening = save_position();
  const DefinitionSkip skip = skip_definition_text(stream);
  switch (skip.end) {
    case ConstructEnd::closed: break;
    case ConstructEnd::definition_inside:
      mon("Caught label definition inside of label definition.");
      throw_error(302, "");
    case ConstructEnd::read_failed: fail_running_step();
    default: throw_error(308, "Input File or Label Definition Location File?");
  }
  tell(&TranslationEvents::definition_skipped, SkippedDefinition{opening, skip.identifier, skip.semicolon_in_comment});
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
        tell(&TranslationEvents::comment_left_open, opening);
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
      tell(&TranslationEvents::character_rejected, stream);
      // The character as a C text, which is empty for a NUL; a terminal is shown the escape instead.
      const char text = static_cast<char>(curr_char);
      const bool shown_empty = text == '\0' && !channel_is_terminal(Channel::messages);
      throw_error(200, std::string_view(&text, shown_empty ? 0 : 1), static_cast<unsigned char>(curr_char));
    }
  }
  return 0;
}

namespace {

std::uint8_t byte = 0;
std::uint16_t position = 0;
SavedPosition first_digit{};  // of the byte being packed, kept only for byte events

// Out of line, so that push_bit stays as small as it is without events.
[[gnu::noinline]] void note_first_digit() { first_digit = save_position(); }

[[gnu::noinline]] void tell_byte_written() {
  tell(&TranslationEvents::byte_written, byte, first_digit, save_position());
}

[[gnu::noinline]] void tell_bit_packed() { tell(&TranslationEvents::bit_packed, save_position()); }

}  // namespace

// Drops a partly filled byte without writing it.
void clear_bit_packer() {
  byte = 0;
  position = 0;
}

std::int32_t push_bit(int digit) {
  if (position == 0 && wants_byte_events()) [[unlikely]]
    note_first_digit();
  byte = static_cast<std::uint8_t>(byte * 2 + (digit - DIGIT_ZERO));
  ++position;
  if (position == 8) {
    mon("Byte full. Pushing byte to output file.");
    write_byte(*ofile, byte);
    if (wants_byte_events()) [[unlikely]]
      tell_byte_written();
    mon("Byte push done.");
    position = 0;
    byte = 0;
    mon("Byte and position reset.");
  }
  if (wants_byte_events()) [[unlikely]]
    tell_bit_packed();
  return 0;
}

// The bulk kernels take the packer over and leave it as push_bit would have.
PackerState packer_state() { return {byte, position}; }
SavedPosition first_digit_of_byte() { return first_digit; }
std::uint64_t bits_pushed() { return (ofile->written + ofile->length) * 8 + position; }

// The position must be below 8: push_bit adds one and then tests for exactly 8, so a larger one
// would miss the write.
void set_packer_state(PackerState state) {
  byte = state.byte;
  position = state.position;
}

// ---- Screens -------------------------------------------------------------

void help() {
  // Prints and returns; ending the run is left to the caller.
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
