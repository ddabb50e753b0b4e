// Run support of qvrlt: the run state, the position rule, files of a run, trace and errors, the character
// processor and bit packer, and the screens.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "output_guard.h"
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
std::string_view running_step = TRANSLATE_STEP;

// ---- Position ------------------------------------------------------------

namespace {

constexpr int NOTHING_READ = -2;

// The character read last by the active scanner; decides where the next one lies.
int last_read = NOTHING_READ;

// Line and column stop at the largest 32-bit value instead of wrapping on absurdly long inputs.
std::int32_t saturating_add(std::int32_t value, std::int64_t amount) {
  const std::int64_t sum = static_cast<std::int64_t>(value) + amount;
  return sum > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(sum);
}

}  // namespace

void reset_position() {
  line = 1;
  column = 1;
  last_read = NOTHING_READ;
}

void move_position(int character) {
  SavedPosition at = save_position();
  advance_position(at, character);
  restore_position(at);
}

int read_char(InStream& stream) {
  const int character = read_byte(stream);
  move_position(character);
  return character;
}

void move_position_over(const unsigned char* data, std::size_t start, std::size_t end) {
  if (start == end) return;
  move_position(data[start]);
  // A line feed moves only the character after it, so the last one read counts for nothing yet.
  const void* found = ::memrchr(data + start, '\n', end - 1 - start);
  const std::size_t line_start =
      found != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - data) : start;
  const auto newlines = found != nullptr ? std::count(data + start, data + line_start + 1, '\n') : 0;
  move_position_in_bulk(newlines, static_cast<std::int64_t>(end - 1 - line_start), data[end - 1]);
}

void skip_until(InStream& stream, int stop) {
  int c;
  do c = read_char(stream);
  while (c != stop && c != END_OF_INPUT);
}

SavedPosition save_position() { return {line, column, last_read}; }

void restore_position(const SavedPosition& saved) {
  line = saved.line;
  column = saved.column;
  last_read = saved.last_read;
}

void advance_position(SavedPosition& at, int character) {
  if (at.last_read >= 0) {
    if (at.last_read == '\n') {
      at.line = saturating_add(at.line, 1);
      at.column = 1;
    } else {
      at.column = saturating_add(at.column, 1);
    }
  }
  at.last_read = character;
}

// The bulk kernels (kernels.cpp), used without monitoring, move the position over a whole run at once,
// exactly as reading its characters one by one would.
void move_position_in_bulk(std::int64_t newlines, std::int64_t columns, int last) {
  if (newlines > 0) {
    line = saturating_add(line, newlines);
    column = saturating_add(0, columns);
  } else {
    column = saturating_add(column, columns);
  }
  last_read = last;
}

// ---- Files of a run --------------------------------------------------------

std::int32_t set_input_file_name(std::string_view name) {
  input_file_name = std::string(name);
  return 0;
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool stat_file(const std::string& name, struct stat& info) {
  return names_a_file(name) && ::stat(name.c_str(), &info) == 0;
}

// Devices, FIFOs and sockets keep their names: "/dev/null.bin" would be a new file, not the device.
bool names_a_special_file(const std::string& name) {
  if (name.starts_with("/dev/")) return true;
  struct stat info {};
  return stat_file(name, info) && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

}  // namespace

std::int32_t set_output_file_name(std::string_view name) {
  std::string full(name);
  if (name.find('.') == std::string_view::npos && !names_a_special_file(full))
    full += process == PROCESS_REVERSE ? ".qvrl" : ".bin";
  output_file_name = std::move(full);
  return 0;
}

namespace {

// True when writing the output would destroy the input: both names reach one regular file.
bool output_is_input_on_disk() {
  struct stat in_info {};
  struct stat out_info {};
  return stat_file(*input_file_name, in_info) && S_ISREG(in_info.st_mode) && stat_file(*output_file_name, out_info) &&
         same_file(in_info, out_info);
}

void skip_bytes_until(InStream& stream, int stop) {
  int c;
  do c = read_byte(stream);
  while (c != stop && c != END_OF_INPUT);
}

bool holds_byte(InStream& stream, unsigned char wanted) {
  while (stream.next < stream.end || refill(stream)) {
    if (std::memchr(stream.buffer.get() + stream.next, wanted, stream.end - stream.next) != nullptr) return true;
    stream.next = stream.end;
  }
  return false;
}

// The path of an expansion, read as translation reads it; none when the source ends first. A path
// longer than any the system accepts is kept only as far as needed to know it names no file.
std::optional<std::string> read_expansion_path(InStream& stream) {
  std::string path;
  for (int c = read_byte(stream); c != '*'; c = read_byte(stream)) {
    if (c == END_OF_INPUT) return std::nullopt;
    if (c != ' ' && c != '\t' && path.size() <= PATH_MAX) path.push_back(static_cast<char>(c));
  }
  return path;
}

// Reads the source as translation does, without traces or positions, past any error translation would
// stop at, looking for an expansion whose definition file is `target`.
bool expands_from(InStream& source, const struct stat& target) {
  // Sources name a few definition files many times over: each is looked up once, within a bound.
  constexpr std::size_t PATHS_REMEMBERED = 256;
  std::unordered_set<std::string> other_files;
  for (int c = read_byte(source); c != END_OF_INPUT; c = read_byte(source)) {
    if (c == '-') skip_bytes_until(source, '\n');
    if (c == '#') skip_bytes_until(source, '#');
    if (c == '(') skip_bytes_until(source, ';');
    if (c != '*') continue;
    do c = read_byte(source);
    while (c != '@' && c != '*' && c != END_OF_INPUT);
    if (c != '@') continue;  // no name: translation stops here, the search goes on after it
    const std::optional<std::string> path = read_expansion_path(source);
    if (!path) return false;
    if (path->empty() || other_files.contains(*path)) continue;
    struct stat info {};
    if (stat_file(*path, info) && same_file(info, target)) return true;
    if (other_files.size() < PATHS_REMEMBERED) other_files.insert(*path);
  }
  return false;
}

// True when translating would empty a file that the source's expansions read their labels from.
bool output_is_a_definition_file() {
  struct stat in_info {};
  struct stat out_info {};
  if (!stat_file(*output_file_name, out_info) || !S_ISREG(out_info.st_mode) || !stat_file(*input_file_name, in_info) ||
      !S_ISREG(in_info.st_mode))
    return false;
  InStream source;
  if (!open_in_stream(source, *input_file_name, INPUT_BUFFER_SIZE)) return false;
  // Most large sources hold no expansion at all; a plain search for "*" rules them out quickly.
  const bool found = holds_byte(source, '*') && seek_in_stream(source, 0) && expands_from(source, out_info);
  close_in_stream(source);
  return found;
}

bool opened_same_file(const InStream& in, const OutStream& out) {
  struct stat in_info {};
  struct stat out_info {};
  return ::fstat(in.fd, &in_info) == 0 && ::fstat(out.fd, &out_info) == 0 && S_ISREG(in_info.st_mode) &&
         same_file(in_info, out_info);
}

}  // namespace

std::int32_t open_files() {
  mon("Opening input and output files.");
  const std::string& out_name = *output_file_name;
  const std::string& in_name = *input_file_name;
  if (output_is_input_on_disk() || (running_step == TRANSLATE_STEP && output_is_a_definition_file()))
    throw_error(401, out_name);
  OutStream out;
  const bool out_opened = open_out_stream(out, out_name);
  if (out_opened) ofile = std::move(out);
  InStream in;
  const bool in_opened = open_in_stream(in, in_name, INPUT_BUFFER_SIZE);
  if (in_opened) ifile = std::move(in);
  if (!out_opened || (in_opened && opened_same_file(*ifile, *ofile))) throw_error(401, out_name);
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
    release_output_guard();
    ofile.reset();
    mon("Closed output file!");
  }
  mon("Freeing allocated memory.");
  output_file_name.reset();
  input_file_name.reset();
  mon("Memory freed!");
}

// ---- Trace and errors ------------------------------------------------------

void mon(std::string_view message) {
  if (!monitor_flag) return;
  print(message);
  print("\t| Ln ");
  print_int(line);
  print(", col ");
  print_int(column);
  print("\n");
}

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

std::string_view error_message(std::int32_t code) {
  for (const ErrorEntry& entry : ERROR_TABLE)
    if (entry.code == code) return entry.message;
  return UNKNOWN_CODE_MESSAGE;
}

// Hands `text` the pieces of `format` with "%d" filled with line, then column, and calls `detail` for "%s".
template <typename Text, typename Detail>
void fill_message(std::string_view format, Text text, Detail detail) {
  const std::int32_t numbers[2] = {line, column};
  int next_number = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
      char digits[12];
      const auto written = std::to_chars(digits, digits + sizeof digits, numbers[next_number++]);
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

// Prints the message of `code`, with the detail as shown to the reader, and the code line after it.
void print_error(std::int32_t code, std::string_view detail) {
  fill_message(error_message(code), print, [detail] { print_shown(detail); });
  print("\t(Error Code: ");
  print_int(code);
  print(")\n");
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
    fill_message(error_message(400), append, [&append] { append("flush_stdout()"); });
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
    if (c == ';') break;
    if (c == '(') {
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
    case '0':
    case '1':
      if (push_bit(curr_char) != 0) throw_error(400, "push_bit(curr_char)");
      break;
    case '-':
      mon("Single line comment detected.");
      skip_until(stream, '\n');
      break;
    case '#':
      mon("Multi-line comment detected.");
      skip_until(stream, '#');
      mon("Multi-line comment ended.");
      break;
    case '*':
      mon("Label detected.");
      if (in_label) {
        mon("Label is nestled inside of label.");
        throw_error(301, "");
      }
      expand_label();
      break;
    case '\n':
    case ' ':
    case '\t': break;
    case '(':
      if (in_label) {
        mon("Caught label definition inside of label definition.");
        throw_error(302, "");
      }
      skip_definition(stream);
      break;
    default: {
      mon("Caught unrecognized character.");
      // The character as a C text, which is empty for a NUL; a terminal is shown the escape instead.
      const char text = static_cast<char>(curr_char);
      const bool shown_empty = text == '\0' && !stdout_is_terminal();
      throw_error(200, std::string_view(&text, shown_empty ? 0 : 1));
    }
  }
  return 0;
}

namespace {

std::uint8_t byte = 0;
std::uint16_t position = 0;

}  // namespace

void clear_bit_packer() {
  byte = 0;
  position = 0;
}

// push_bit on each digit, for a replay while monitoring is off and so without its traces.
void push_digits(std::string_view digits) {
  unsigned bits = byte;
  unsigned count = position;
  for (const char digit : digits) {
    bits = bits << 1 | (static_cast<unsigned>(digit) & 1U);
    if (++count == 8) {
      write_byte(*ofile, static_cast<unsigned char>(bits));
      bits = 0;
      count = 0;
    }
  }
  byte = static_cast<std::uint8_t>(bits);
  position = static_cast<std::uint16_t>(count);
}

std::int32_t push_bit(int digit) {
  byte = static_cast<std::uint8_t>(byte * 2 + (digit - '0'));
  ++position;
  if (position == 8) {
    mon("Byte full. Pushing byte to output file.");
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

namespace {

void print_lines(std::initializer_list<std::string_view> lines) {
  for (std::string_view text : lines) {
    print(text);
    print("\n");
  }
}

}  // namespace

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
