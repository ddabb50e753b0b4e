// Shared declarations of qvrlt: the run state every operation works on, and the operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int END_OF_INPUT = -1;

// Large enough to make system calls rare, small enough to stay in the processor's cache.
inline constexpr std::size_t INPUT_BUFFER_SIZE = std::size_t{1} << 16;

inline constexpr std::int32_t PROCESS_TRANSLATE = 0;
inline constexpr std::int32_t PROCESS_REVERSE = 1;
inline constexpr std::int32_t PROCESS_MODULUS_CHECK = 2;
inline constexpr std::int32_t PROCESS_MENU = 3;

inline constexpr const char* DEFAULT_OUTPUT_NAME = "output.bin";
inline constexpr const char* REVERSE_OUTPUT_NAME = "reversed.qvrl";

// A file read through a large buffer; `failed` records a read error, after which it reads as ended.
struct InStream {
  int fd = -1;
  std::unique_ptr<unsigned char[]> buffer;
  std::size_t capacity = 0;
  std::size_t next = 0;
  std::size_t end = 0;
  std::uint64_t buffer_offset = 0;  // where the buffer's first byte lies in the file
  bool ended = false;
  bool failed = false;
};

// A file written through a large buffer; the first failed write makes it `failed` and drops the rest.
struct OutStream {
  int fd = -1;
  std::unique_ptr<unsigned char[]> buffer;
  std::size_t capacity = 0;
  std::size_t length = 0;
  bool failed = false;
};

// The run state.
extern std::optional<std::string> input_file_name;
extern std::optional<std::string> output_file_name;
extern std::optional<InStream> ifile;
extern std::optional<OutStream> ofile;
extern std::int32_t line;
extern std::int32_t column;
extern std::int32_t process;  // one of the values below
extern bool monitor_flag;
extern bool in_label;
extern int curr_char;
// The call named when reading the input fails or memory runs out.
extern std::string_view running_step;
inline constexpr std::string_view TRANSLATE_STEP = "translate()";
inline constexpr std::string_view REVERSE_STEP = "reverse()";
inline constexpr std::string_view MODBYTE_STEP = "modbyte()";
inline constexpr std::string_view INTERFACE_STEP = "interface()";

// Streams. A name holding a NUL names no file: nothing is opened under the part before it.
bool names_a_file(std::string_view name);
bool open_in_stream(InStream& stream, const std::string& name, std::size_t capacity);
void close_in_stream(InStream& stream);
bool refill(InStream& stream);
bool seek_in_stream(InStream& stream, std::uint64_t offset);
inline std::uint64_t stream_offset(const InStream& stream) { return stream.buffer_offset + stream.next; }
bool open_out_stream(OutStream& stream, const std::string& name);
bool flush_out_stream(OutStream& stream);
bool finish_out_stream(OutStream& stream);
void write_bytes(OutStream& stream, const void* data, std::size_t size);

inline int read_byte(InStream& stream) {
  if (stream.next == stream.end && !refill(stream)) return END_OF_INPUT;
  return stream.buffer[stream.next++];
}

inline void write_byte(OutStream& stream, unsigned char value) {
  if (stream.length == stream.capacity) flush_out_stream(stream);
  stream.buffer[stream.length++] = value;
}

// Standard output, buffered; flushed before every read of standard input and at exit.
void print(std::string_view text);
void print_int(std::int64_t value);
// Names and details from outside: on a terminal, control characters are shown as escapes.
void print_shown(std::string_view text);
bool stdout_is_terminal();
void flush_stdout();

// Source position: every character read moves it by the position rule.
void reset_position();
void move_position(int character);
int read_char(InStream& stream);
// As read_char on each of data[start, end), in one step.
void move_position_over(const unsigned char* data, std::size_t start, std::size_t end);
void skip_until(InStream& stream, int stop);  // reads up to and including `stop`, or to the end
struct SavedPosition {
  std::int32_t line;
  std::int32_t column;
  int last_read;
};
SavedPosition save_position();
void restore_position(const SavedPosition& saved);
void advance_position(SavedPosition& at, int character);

// Run support.
std::int32_t set_input_file_name(std::string_view name);
std::int32_t set_output_file_name(std::string_view name);
std::int32_t open_files();
void close_files_and_clear_malloc();
void mon(std::string_view message);
[[noreturn]] void throw_error(std::int32_t code, std::string_view detail);

// Translator.
void clear_bit_packer();
std::int32_t apply_character(InStream& stream);
std::int32_t push_bit(int digit);
void push_digits(std::string_view digits);

// What the bulk kernels (kernels.h) take over from the per-character path and hand back.
struct PackerState {
  std::uint8_t byte;
  std::uint16_t position;
};
PackerState packer_state();
void set_packer_state(PackerState state);
// Moves the position over characters read in bulk: down `newlines` lines to column `columns`, or with no line
// feed `columns` further along the line; `last` is the last character read.
void move_position_in_bulk(std::int64_t newlines, std::int64_t columns, int last);

// Information screens.
void help();
void version();

// Processes.
std::int32_t translate();
std::int32_t expand_label();
std::int32_t reverse();
std::int32_t modbyte();
std::int32_t interface();
[[noreturn]] void exit_program(int status);
