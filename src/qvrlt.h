// Shared declarations of qvrlt: the run state every operation works on, and the operations.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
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

// ---- Errors and translation events ------------------------------------------

// Where an error stands: at no place, at the "*" of the expansion being read, or in the file being read.
enum class ErrorPlacement : unsigned char { none, expansion, file };
// An error code, where it stands in qvrlt's message and where a diagnostic points the user, and its text
// without a position or the final "." ("%s" for the detail), with the diagnostic's own where that differs.
struct ErrorEntry {
  std::int32_t code;
  ErrorPlacement in_message;
  ErrorPlacement in_diagnostic;
  std::string_view text;
  std::string_view diagnostic_text = {};
};
// Every code's entry, in the order of the codes.
std::span<const ErrorEntry> error_entries();
// The entry of a code; an unknown code has an entry of its own, with code 0.
const ErrorEntry& error_entry(std::int32_t code);
// qvrlt's message of a code: "%d" for line and column, "%s" for the detail.
std::string error_message(std::int32_t code);

// A label expansion in progress, from its "*" on: name and path as far as read, blanks removed, the
// path empty for the source itself.
struct Expansion {
  SavedPosition opening;
  SavedPosition closing;  // where its text has been read to: its closing "*" once read
  std::string name;
  std::string path;
  bool reading_definitions = false;  // the position is then in the file searched for the definition
};

// An error as the translation met it.
struct ErrorReport {
  std::int32_t code;
  std::string_view detail;
  std::optional<unsigned char> offending;  // the byte a character error is about
  std::string_view file;                   // the file being read, as named; empty when none is
  SavedPosition at;                        // the position in it
  const Expansion* expansion;              // the expansion in progress, if any
};

// An error's text as diagnostics give it: the table's diagnostic text, the detail shown byte for byte, and
// the code.
std::string diagnostic_text(const ErrorReport& report);

// The warnings of a translation that succeeds, as diagnostics give them.
inline constexpr std::string_view UNCLOSED_COMMENT_WARNING =
    "\"#\" comment is never closed: it runs to the end of the file";
inline constexpr std::string_view SEMICOLON_IN_COMMENT_WARNING =
    "\";\" inside a comment ends this definition where it is skipped, but not where it is expanded";
std::string leftover_bits_warning(unsigned bits);

// A definition translation skipped: where its "(" stands, its identifier (blanks removed, the first
// 4097 characters at most; none when a ";" ended the skip before the ")"), and the place of that ";"
// when an expansion of the body would read it as part of a comment.
struct SkippedDefinition {
  SavedPosition opening;
  std::optional<std::string_view> identifier;
  std::optional<SavedPosition> semicolon_in_comment;
};

// What a consumer of a translation is told, each through its context; an event left null costs nothing
// but a test. Byte events keep the translation on the per-character path; the others keep the kernels.
struct TranslationEvents {
  void* context = nullptr;
  // Reports the error and returns the status the program then ends with, as it ends whatever happens.
  int (*error)(void* context, const ErrorReport& report) = nullptr;
  // The expansion's name and path are read, before its definition file is opened.
  void (*expansion_entered)(void* context, const Expansion& expansion) = nullptr;
  // The body has been fed; `closing` is the place of the expansion's closing "*".
  void (*expansion_left)(void* context, const Expansion& expansion, const SavedPosition& closing) = nullptr;
  // A byte went to the output; the places of its first and last digit, in the file that held each.
  void (*byte_written)(void* context, unsigned char byte, const SavedPosition& first,
                       const SavedPosition& last) = nullptr;
  // A digit went into the packer, at `at` in the file that held it; told after the byte it completes.
  // Like byte events, it keeps the translation on the per-character path.
  void (*bit_packed)(void* context, const SavedPosition& at) = nullptr;
  // A "#" comment opened at `opening` ran to the end of its file.
  void (*comment_left_open)(void* context, const SavedPosition& opening) = nullptr;
  void (*definition_skipped)(void* context, const SkippedDefinition& definition) = nullptr;
  // A character translation rejects, in `curr_char`; `stream` holds what follows it.
  void (*character_rejected)(void* context, InStream& stream) = nullptr;
};

struct DefinitionMemory;

// What a run keeps beside the run state.
struct RunSupport {
  // Names the step in error 400, when reading the input fails or memory runs out.
  std::string_view running_step = TRANSLATE_STEP;
  // True while translating: the output must then be none of the files the source's expansions read.
  bool output_guards_definition_files = false;
  // The input of this translation when it can be read only once: its own definitions cannot be read again.
  std::optional<struct stat> input_read_once;
  // Standard input given by no name: its own definitions cannot be read again either.
  bool input_has_no_name = false;
  // The consumer of this translation's events, if any.
  const TranslationEvents* events = nullptr;
  // The expansion in progress, if any.
  const Expansion* expansion = nullptr;
  // What the translation remembers of definition files, a local of translate_open_files; none while
  // every body is read from its file.
  DefinitionMemory* definitions = nullptr;
};
extern RunSupport run_support;
inline bool wants_byte_events() {
  const TranslationEvents* events = run_support.events;
  return events != nullptr && (events->byte_written != nullptr || events->bit_packed != nullptr);
}
// Tells the translation's consumer of an event, if it asked for that one.
template <typename Event, typename... Details>
void tell(Event TranslationEvents::*event, Details&&... details) {
  const TranslationEvents* events = run_support.events;
  if (events != nullptr && events->*event != nullptr) (events->*event)(events->context, details...);
}
// A process starts with nothing kept from the one before it.
void start_process(std::string_view running_step);

// A read error of a file is error 400 of the running step, never the end of the file.
[[noreturn]] void fail_running_step();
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
// Reports the error to the translation's consumer, or prints qvrlt's message, and ends the program either
// way; `offending` is the byte a character error is about.
[[noreturn]] void throw_error(std::int32_t code, std::string_view detail,
                              std::optional<unsigned char> offending = std::nullopt);

// Translator.
void clear_bit_packer();
std::int32_t apply_character(InStream& stream);
std::int32_t push_bit(int digit);

// What the bulk kernels take over from the per-character path and hand back.
PackerState packer_state();
// Where the first digit of the byte being packed stands, known only while byte events are asked for.
SavedPosition first_digit_of_byte();
void set_packer_state(PackerState state);
// Digits pushed so far; exact on the per-character path.
std::uint64_t bits_pushed();

// Information screens.
void help();
void version();

// Processes.
std::int32_t translate();
// The loop of translate over the open ifile into ofile; non-zero when the output could not be written.
std::int32_t translate_open_files(const TranslationEvents* events = nullptr);
std::int32_t expand_label();
std::int32_t reverse();
std::int32_t modbyte();
std::int32_t interface();

// Ends the program; a run that would succeed fails when its messages could not be written.
[[noreturn]] void exit_program(int status);
// What qvrlt's frame says then: error 400 of "flush_stdout()", and its status.
int say_messages_lost(int status);
