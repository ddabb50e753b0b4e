// The program frame: the start, the ways out, and the messages every program of qvrlt ends with.
#include "io/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "io/output_guard.h"
#include "io/standard_output.h"

namespace {

ProgramFrame frame{"qvrlt", 1, 1, ClosedOutput::said_on_standard_error, true, nullptr, nullptr};

// Opened the wrong way round, so that reading a closed standard input or writing a closed standard
// output still fails.
bool fill_closed_descriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) != fd) return false;
  return true;
}

// Without allocating: the new-handler says its message through here.
void say(std::string_view first, std::string_view second = "", std::string_view third = "") {
  write_standard_error({frame.name, ": ", first, second, third, "\n"});
}

[[noreturn]] void report_out_of_memory() { fail_program("out of memory"); }

}  // namespace

void start_program(const ProgramFrame& started) {
  frame = started;
  const bool open =
      frame.closed_output == ClosedOutput::fails ? fill_closed_descriptors() : keep_standard_descriptors_open();
  if (!open) std::_Exit(frame.failure_status);
  set_standard_output_fallback(frame.falls_back_to_standard_error);
  std::set_new_handler(frame.out_of_memory != nullptr ? frame.out_of_memory : report_out_of_memory);
}

void complain(std::string_view message) { say(message); }

void fail_program(std::string_view message) { fail_program_with(frame.failure_status, message); }

void fail_program_with(int status, std::string_view message) {
  undo_output();
  complain(message);
  std::_Exit(status);
}

void fail_on(std::string_view shown, int error) {
  undo_output();
  if (error != EPIPE) say(shown, ": ", std::strerror(error));
  std::_Exit(frame.failure_status);
}

void fail_usage(std::string_view message) {
  undo_output();
  complain(message);
  write_standard_error({"Try '", frame.name, " --help' for more information.\n"});
  std::_Exit(frame.usage_status);
}

void finish_program(int status) {
  flush_stdout();
  if (standard_output_failed()) {
    if (frame.output_lost != nullptr) {
      status = frame.output_lost(status);
    } else {
      if (standard_output_error() != EPIPE) say("standard output: ", std::strerror(standard_output_error()));
      if (status < frame.failure_status) status = frame.failure_status;
    }
  }
  std::_Exit(status);
}

void show_and_exit(std::string_view text) {
  print(text);
  finish_program(0);
}
