// The frame each program runs in: its name and statuses, the standard descriptors it starts with, what
// running out of memory and a lost standard output say, and how it fails.
#pragma once

#include <string_view>

// What a standard descriptor closed at start becomes: /dev/null in its place, so that no file opened
// later takes its number; descriptor 1 then either speaks on standard error or fails every write.
enum class ClosedOutput { said_on_standard_error, fails };

struct ProgramFrame {
  std::string_view name;
  int usage_status;
  int failure_status;  // also when the descriptors cannot be set up, or standard output lost text
  ClosedOutput closed_output;
  // What standard output cannot take goes to standard error instead, or is dropped and said at exit.
  bool falls_back_to_standard_error;
  void (*out_of_memory)();         // the new-handler; none: `NAME: out of memory`
  int (*output_lost)(int status);  // the exit status then; none: `NAME: standard output: ERROR`
};

void start_program(const ProgramFrame& frame);

// `NAME: MESSAGE` on standard error.
void complain(std::string_view message);
// Says so, undoes the output, and ends with the failure status, or the status given.
[[noreturn]] void fail_program(std::string_view message);
[[noreturn]] void fail_program_with(int status, std::string_view message);
// `NAME: SHOWN: ERROR`; an output whose reader has gone away (EPIPE) ends it without a message.
[[noreturn]] void fail_on(std::string_view shown, int error);
// The message and `Try 'NAME --help' for more information.`, with the usage status.
[[noreturn]] void fail_usage(std::string_view message);
// Standard output flushed and, when it lost text, the status made to say so.
[[noreturn]] void finish_program(int status);
// Help and version screens.
[[noreturn]] void show_and_exit(std::string_view text);
