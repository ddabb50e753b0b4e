// Shared declarations of qvrlt: the run state every operation works on, and the operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/standard_output.h"
#include "io/stream.h"
#include "kernels/kernels.h"
#include "notation.h"

inline constexpr std::int32_t PROCESS_TRANSLATE = 0;
inline constexpr std::int32_t PROCESS_REVERSE = 1;
inline constexpr std::int32_t PROCESS_MODULUS_CHECK = 2;
inline constexpr std::int32_t PROCESS_MENU = 3;

inline constexpr const char* DEFAULT_OUTPUT_NAME = "output.bin";
inline constexpr const char* REVERSE_OUTPUT_NAME = "reversed.qvrl";

// The run state.
extern std::optional<std::string> input_file_name;
extern std::optional<std::string> output_file_name;
extern std::optional<InStream> ifile;
extern std::optional<OutStream> ofile;
extern std::int32_t line;
extern std::int32_t column;
extern std::int32_t process;  // one of the PROCESS_ values above
extern bool monitor_flag;
extern bool in_label;
extern int curr_char;
// True while translating: the output must then be none of the files the source's expansions read.
extern bool output_guards_definition_files;
// Names the step in error 400, when reading the input fails or memory runs out; nothing else reads it.
extern std::string_view running_step;
inline constexpr std::string_view TRANSLATE_STEP = "translate()";
inline constexpr std::string_view REVERSE_STEP = "reverse()";
inline constexpr std::string_view MODBYTE_STEP = "modbyte()";
inline constexpr std::string_view INTERFACE_STEP = "interface()";

// Source position: every character read moves it by the position rule, one at a time or a stretch at once.
struct SavedPosition {
  std::int32_t line;
  std::int32_t column;
  int last_read;
};
// Line and column stop at the largest 32-bit value instead of wrapping on absurdly long inputs.
inline std::int32_t saturating_add(std::int32_t value, std::int64_t amount) {
  const std::int64_t sum = static_cast<std::int64_t>(value) + amount;
  return sum > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(sum);
}
// The rule, inline since expansions apply it to each character they read: a character lies one column
// after the one read before it, or at the start of the next line after a line feed.
inline void advance_position(SavedPosition& at, int character) {
  if (at.last_read >= 0) {
    if (at.last_read == LINE_FEED) {
      at.line = saturating_add(at.line, 1);
      at.column = 1;
    } else {
      at.column = saturating_add(at.column, 1);
    }
  }
  at.last_read = character;
}
void reset_position();
void move_position(int character);
void move_position(const Stretch& read);
SavedPosition save_position();
void restore_position(const SavedPosition& saved);
// A read error of a file is error 400 of the running step, never the end of the file.
[[noreturn]] void fail_running_step();
inline int read_input_byte(InStream& stream) {
  const int c = read_byte(stream);
  if (c == END_OF_INPUT && stream.failed) [[unlikely]]
    fail_running_step();
  return c;
}
int read_char(InStream& stream);
bool refill_input(InStream& stream);
int skip_until(InStream& stream, int stop);  // reads up to and including `stop`, or to the end; returns the last read

// Run support.
std::int32_t set_input_file_name(std::string_view name);
std::int32_t set_output_file_name(std::string_view name);
std::int32_t open_files();
void close_files_and_clear_malloc();
void mon(std::string_view message);
// A run whose output is our own standard output says everything on standard error, so that none of it
// mixes into the data; on the command line that holds to the end of the program.
void route_run_messages();
[[noreturn]] void throw_error(std::int32_t code, std::string_view detail);
// The message of an error code, with "%d" for line and column and "%s" for the detail text; qvrlt-check
// shows it too.
std::string_view error_message(std::int32_t code);  // the message of the table, or of an unknown code

// Translator.
void clear_bit_packer();
std::int32_t apply_character(InStream& stream);
std::int32_t push_bit(int digit);

// What the bulk kernels take over from the per-character path and hand back.
PackerState packer_state();
void set_packer_state(PackerState state);

// Information screens.
void help();
void version();

// Processes.
std::int32_t translate();
// The loop of translate over the open ifile into ofile; non-zero when the output could not be written.
std::int32_t translate_open_files();
std::int32_t expand_label();
std::int32_t reverse();
std::int32_t modbyte();
std::int32_t interface();

// ---- Hooks for qvrlt-check (src/check/) and qvrlt-dump -r: none is set in qvrlt, where each costs a test ----
// Reports an error its own way instead of the error path; does not return.
inline void (*error_hook)(std::int32_t code, std::string_view detail) = nullptr;
// A label expansion has been read, before its definition file is opened: its name and its path as written,
// blanks removed, and the position of its opening "*".
inline void (*expansion_hook)(const std::string& name, const std::string& path, const SavedPosition& opening) = nullptr;
// A "#" comment opened at `opening` ran to the end of its file.
inline void (*unclosed_comment_hook)(const SavedPosition& opening) = nullptr;
// Each character that translation reads while it skips a definition, with the position on it.
inline void (*skipped_definition_hook)(int character) = nullptr;
// A character translation rejects; `stream` holds what follows it.
inline void (*rejected_character_hook)(InStream& stream) = nullptr;
// push_bit completed a byte: the positions of its first and last digit. Set, it keeps translation off the bulk
// kernels, which pack without push_bit.
inline void (*byte_hook)(const SavedPosition& first_digit, const SavedPosition& last_digit) = nullptr;

// Ends the program; a run that would succeed fails when its messages could not be written.
[[noreturn]] void exit_program(int status);
