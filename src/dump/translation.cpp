// qvrlt-dump -r's translation: qvrlt's translator run on the dump in a child of its own, which starts with the
// run state fresh and may end on an error without taking the dump with it.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dump/revert.h"
#include "io/message.h"
#include "qvrlt.h"

namespace {

constexpr std::size_t OUTPUT_SIZE = std::size_t{1} << 18;

constexpr char RESULT_MARK = 'R';
constexpr char ERROR_MARK = 'E';

std::string edited_shown;  // the dump as the child's messages name it
int report_fd = -1;        // where the child's result or error goes
std::optional<OutStream> places;

// qvrlt's message, at the place qvrlt gives, after the dump's name. The parent says it once its own checks of
// the dump are done, so that a dump with two faults is always refused for the same one.
int report_translation_error(void*, const ErrorReport& report) {
  const bool at_expansion =
      error_entry(report.code).in_message == ErrorPlacement::expansion && report.expansion != nullptr;
  const SavedPosition& at = at_expansion ? report.expansion->opening : report.at;
  const char offending = static_cast<char>(report.offending.value_or(0));
  const std::string_view detail = report.offending ? std::string_view(&offending, 1) : report.detail;
  std::string message(1, ERROR_MARK);
  message += edited_shown + ": ";
  fill_message(
      error_message(report.code), {at.line, at.column}, [&message](std::string_view piece) { message += piece; },
      [&message, detail] { message += shown_name(detail); });
  write_fully(report_fd, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  return error_entry(report.code).in_message == ErrorPlacement::none ? STATUS_FAILED : STATUS_USAGE;
}

// A byte an expansion completes lies on the expansion's line of the dump, not on a line of the definition.
void note_byte_places(void*, unsigned char, const SavedPosition& first_digit, const SavedPosition& last_digit) {
  const Expansion* expansion = run_support.expansion;
  const std::int32_t lines[2] = {expansion != nullptr ? expansion->opening.line : first_digit.line,
                                 expansion != nullptr ? expansion->opening.line : last_digit.line};
  write_bytes(*places, lines, sizeof lines);
}

constexpr TranslationEvents TRANSLATION_EVENTS{.error = report_translation_error};
constexpr TranslationEvents TRACING_EVENTS{.error = report_translation_error, .byte_written = note_byte_places};

// A child that dies with the dump, so that a refusal or a signal leaves no translation running.
pid_t start_child() {
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) fail_program(std::string("cannot start the translation: ") + std::strerror(errno));
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) std::_Exit(STATUS_FAILED);
  }
  return child;
}

void prepare_translation(int edited_fd, const std::string& source_name, const std::string& shown) {
  edited_shown = shown;
  start_process(TRANSLATE_STEP);
  set_input_file_name(source_name);
  if (::lseek(edited_fd, 0, SEEK_SET) != 0) fail_on(shown, errno);
  ifile = in_stream_on(edited_fd, INPUT_BUFFER_SIZE);
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

pid_t start_translation(int edited_fd, const std::string& source_name, const std::string& shown, int out_fd,
                        int result_fd) {
  const pid_t child = start_child();
  if (child != 0) return child;
  report_fd = result_fd;
  prepare_translation(edited_fd, source_name, shown);
  ofile = out_stream_on(out_fd, OUTPUT_SIZE);
  if (translate_open_files(&TRANSLATION_EVENTS) != 0)
    fail_on("the translation", ofile->error != 0 ? ofile->error : EIO);
  const TranslationResult result{ofile->written, packer_state().position};
  unsigned char report[1 + sizeof result] = {RESULT_MARK};
  std::memcpy(report + 1, &result, sizeof result);
  if (write_fully(result_fd, report, sizeof report) != sizeof report) std::_Exit(STATUS_FAILED);
  std::_Exit(0);
}

TranslationResult finish_translation(pid_t child, int result_fd, const std::string& shown) {
  const std::string report = read_all(result_fd);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status))
    fail_program(shown + ": the translation was killed by signal " + std::to_string(WTERMSIG(status)));
  if (report.starts_with(ERROR_MARK)) fail_program_with(WEXITSTATUS(status), report.substr(1));
  // A failure the child said itself, such as a full disk for the translation.
  if (WEXITSTATUS(status) != 0) std::_Exit(WEXITSTATUS(status));
  TranslationResult result;
  if (report.size() != 1 + sizeof result || report[0] != RESULT_MARK)
    fail_program(shown + ": the translation ended without its result");
  std::memcpy(&result, report.data() + 1, sizeof result);
  return result;
}

pid_t start_tracing(int edited_fd, const std::string& source_name, const std::string& shown, int places_fd) {
  const pid_t child = start_child();
  if (child != 0) return child;
  prepare_translation(edited_fd, source_name, shown);
  const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nothing < 0) fail_on("/dev/null", errno);
  ofile = out_stream_on(nothing, OUTPUT_SIZE);
  places = out_stream_on(places_fd, OUTPUT_SIZE);
  // The same translation has succeeded: an error now could only be a read error, which the places cut short.
  report_fd = nothing;
  translate_open_files(&TRACING_EVENTS);
  finish_out_stream(*places);
  std::_Exit(0);
}
