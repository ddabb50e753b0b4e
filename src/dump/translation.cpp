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

std::string edited_shown;  // the dump as the child's messages name it
std::optional<OutStream> places;

// qvrlt's message, at the place qvrlt gives, after the dump's name.
[[noreturn]] void report_translation_error(std::int32_t code, std::string_view detail) {
  std::string message = edited_shown + ": ";
  fill_message(
      error_message(code), {line, column}, [&message](std::string_view piece) { message += piece; },
      [&message, detail] { message += shown_name(detail); });
  fail(code == 400 ? STATUS_FAILED : STATUS_USAGE, message);
}

void note_byte_places(const SavedPosition& first_digit, const SavedPosition& last_digit) {
  const std::int32_t lines[2] = {first_digit.line, last_digit.line};
  write_bytes(*places, lines, sizeof lines);
}

// A child that dies with the dump, so that a refusal or a signal leaves no translation running.
pid_t start_child() {
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) fail(STATUS_FAILED, std::string("cannot start the translation: ") + std::strerror(errno));
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) std::_Exit(STATUS_FAILED);
  }
  return child;
}

void prepare_translation(int edited_fd, const std::string& source_name, const std::string& shown) {
  edited_shown = shown;
  error_hook = report_translation_error;
  running_step = TRANSLATE_STEP;
  set_input_file_name(source_name);
  if (::lseek(edited_fd, 0, SEEK_SET) != 0) fail_on(shown, errno);
  ifile = in_stream_on(edited_fd, INPUT_BUFFER_SIZE);
}

bool read_fully(int fd, void* to, std::size_t size) {
  auto* at = static_cast<unsigned char*>(to);
  while (size > 0) {
    const ssize_t got = ::read(fd, at, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

pid_t start_translation(int edited_fd, const std::string& source_name, const std::string& shown, int out_fd,
                        int result_fd) {
  const pid_t child = start_child();
  if (child != 0) return child;
  prepare_translation(edited_fd, source_name, shown);
  ofile = out_stream_on(out_fd, OUTPUT_SIZE);
  if (translate_open_files() != 0) fail_on("the translation", ofile->error != 0 ? ofile->error : EIO);
  const TranslationResult result{ofile->written, packer_state().position};
  if (write_fully(result_fd, reinterpret_cast<const unsigned char*>(&result), sizeof result) != sizeof result)
    std::_Exit(STATUS_FAILED);
  std::_Exit(0);
}

TranslationResult finish_translation(pid_t child, int result_fd, const std::string& shown) {
  TranslationResult result;
  const bool reported = read_fully(result_fd, &result, sizeof result);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) std::_Exit(WEXITSTATUS(status));
  if (!WIFEXITED(status))
    fail(STATUS_FAILED, shown + ": the translation was killed by signal " + std::to_string(WTERMSIG(status)));
  if (!reported) fail(STATUS_FAILED, shown + ": the translation ended without its result");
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
  byte_hook = note_byte_places;
  translate_open_files();
  finish_out_stream(*places);
  std::_Exit(0);
}
