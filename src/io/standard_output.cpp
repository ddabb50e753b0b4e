// Standard output and standard error: static buffers, the fall-back to standard error, terminal escapes.
#include "io/standard_output.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "io/files.h"
#include "io/stream.h"

namespace {

constexpr std::size_t CONSOLE_BUFFER_SIZE = std::size_t{1} << 16;

// A standard descriptor written through a buffer of static storage: the new-handler reports through it,
// so it must exist before anything is allocated.
struct Sink {
  int fd;
  unsigned char* buffer;
  std::size_t length;
};

unsigned char stdout_bytes[CONSOLE_BUFFER_SIZE];
unsigned char stderr_bytes[CONSOLE_BUFFER_SIZE];
Sink standard_output{STDOUT_FILENO, stdout_bytes, 0};
Sink standard_error{STDERR_FILENO, stderr_bytes, 0};
Sink* last_written = nullptr;  // both may end on descriptor 2, so switching flushes the other first
bool stdout_lost = false;
int stdout_error = 0;    // of the first write standard output refused
bool falls_back = true;  // what standard output refuses is written to standard error
bool closed_at_start = false;
bool messages_off_stdout = false;

void write_to_standard_error(void*, std::string_view piece) {
  write_fully(STDERR_FILENO, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
}

// `shown`: the buffer holds a text from outside, escaped if it has to go to a terminal on standard error.
void flush(Sink& sink, bool shown = false) {
  const std::size_t written = write_fully(sink.fd, sink.buffer, sink.length);
  if (written < sink.length && sink.fd == STDOUT_FILENO) {
    // A full device or a broken write: the rest, and all that follows, is said on standard error, or lost.
    stdout_error = errno;
    sink.fd = falls_back ? STDERR_FILENO : -1;
    const std::string_view rest(reinterpret_cast<const char*>(sink.buffer + written), sink.length - written);
    if (falls_back && shown && ::isatty(STDERR_FILENO) == 1)
      show_on_terminal(rest, true, write_to_standard_error, nullptr);
    else if (falls_back)
      write_to_standard_error(nullptr, rest);
  }
  if (&sink == &standard_output && sink.fd != STDOUT_FILENO && sink.length > 0) stdout_lost = true;
  sink.length = 0;
}

void append(Sink& sink, std::string_view text) {
  if (last_written == &sink && text.size() <= CONSOLE_BUFFER_SIZE - sink.length) {
    std::memcpy(sink.buffer + sink.length, text.data(), text.size());
    sink.length += text.size();
    return;
  }
  if (last_written != &sink && last_written != nullptr && last_written->length > 0) flush(*last_written);
  last_written = &sink;
  while (!text.empty()) {
    if (sink.length == CONSOLE_BUFFER_SIZE) flush(sink);
    const std::size_t room = std::min(text.size(), CONSOLE_BUFFER_SIZE - sink.length);
    std::memcpy(sink.buffer + sink.length, text.data(), room);
    sink.length += room;
    text.remove_prefix(room);
  }
}

void append_piece(void* sink, std::string_view piece) { append(*static_cast<Sink*>(sink), piece); }

Sink& sink_of(Channel channel) {
  return channel == Channel::messages && messages_off_stdout ? standard_error : standard_output;
}

bool is_terminal(int fd) {
  static const bool terminals[2] = {::isatty(STDOUT_FILENO) == 1, ::isatty(STDERR_FILENO) == 1};
  return terminals[fd == STDERR_FILENO ? 1 : 0];
}

// The directory of this process's descriptors, as realpath gives it: /proc/PID/fd or /proc/PID/task/TID/fd.
bool is_own_descriptor_directory(std::string_view dir) {
  const std::string own = "/proc/" + std::to_string(::getpid());
  if (!dir.starts_with(own + "/")) return false;
  dir.remove_prefix(own.size());
  if (dir == "/fd") return true;
  if (!dir.starts_with("/task/") || !dir.ends_with("/fd")) return false;
  dir = dir.substr(6, dir.size() - 9);
  return !dir.empty() && dir.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool keep_standard_descriptors_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    if (::open("/dev/null", O_RDWR) < 0) return false;
    if (fd == STDOUT_FILENO) note_stdout_closed_at_start();
  }
  return true;
}

void note_stdout_closed_at_start() {
  closed_at_start = true;
  stdout_error = EBADF;
  standard_output.fd = STDERR_FILENO;
}

bool stdout_was_closed_at_start() { return closed_at_start; }

void print(std::string_view text) { append(standard_output, text); }

void print(Channel channel, std::string_view text) { append(sink_of(channel), text); }

void print_lines(std::initializer_list<std::string_view> lines) {
  for (std::string_view text : lines) {
    print(text);
    print("\n");
  }
}

void print_int(Channel channel, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  print(channel, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

bool channel_is_terminal(Channel channel) { return is_terminal(sink_of(channel).fd); }

void print_shown(Channel channel, std::string_view text) {
  Sink& sink = sink_of(channel);
  if (is_terminal(sink.fd)) {
    show_on_terminal(text, true, append_piece, &sink);
  } else if (&sink == &standard_output && sink.fd == STDOUT_FILENO && falls_back && is_terminal(STDERR_FILENO)) {
    // Standard output may refuse the text and pass it on to a terminal: it goes out now, so that what
    // standard error gets of it can still be escaped.
    append(sink, "");
    flush(sink);
    while (!text.empty() && sink.fd == STDOUT_FILENO) {
      const std::size_t size = std::min(text.size(), CONSOLE_BUFFER_SIZE);
      std::memcpy(sink.buffer, text.data(), size);
      sink.length = size;
      flush(sink, true);
      text.remove_prefix(size);
    }
    if (!text.empty()) show_on_terminal(text, true, append_piece, &sink);
  } else {
    append(sink, text);
  }
}

void keep_messages_off_stdout(bool off) { messages_off_stdout = off; }

// Only the sink written last holds anything: switching flushes the other.
void flush_stdout() {
  flush(standard_output);
  flush(standard_error);
}

bool standard_output_failed() { return stdout_lost; }

int standard_output_error() { return stdout_error; }

void set_standard_output_fallback(bool on) { falls_back = on; }

void write_standard_error(std::string_view text) {
  append(standard_error, text);
  flush(standard_error);
}

void write_standard_error(std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) append(standard_error, part);
  flush(standard_error);
}

bool names_descriptor_one(const std::string& name) {
  if (!names_a_file(name)) return false;
  std::string path = name;
  // As many links as the system follows in one name.
  for (int hops = 0; hops < 40; ++hops) {
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char resolved[PATH_MAX];
    if (::realpath(dir.c_str(), resolved) == nullptr) return false;
    const std::string real_dir = resolved;
    if (base == "1" && is_own_descriptor_directory(real_dir)) return true;
    const std::string full = (real_dir == "/" ? "" : real_dir) + "/" + base;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(full.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return false;
    const std::string link(target, static_cast<std::size_t>(length));
    path = link.starts_with('/') ? link : real_dir + "/" + link;
  }
  return false;
}

bool leads_to_standard_output(const std::string& name) {
  // With descriptor 1 closed at start there is no standard output to keep clean.
  if (closed_at_start) return false;
  struct stat named {};
  struct stat standard {};
  return stat_file(name, named) && ::fstat(STDOUT_FILENO, &standard) == 0 && same_file(named, standard);
}
