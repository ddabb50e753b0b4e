// Buffered streams: files read and written in large blocks, and standard output.
#include "io/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "io/output_guard.h"

namespace {

constexpr std::size_t OUTPUT_BUFFER_SIZE = std::size_t{1} << 18;
constexpr std::size_t STDOUT_BUFFER_SIZE = std::size_t{1} << 16;

bool write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool is_directory(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

OutStream out_stream_on(int fd, std::size_t capacity) {
  OutStream stream;
  stream.fd = fd;
  stream.buffer = std::make_unique_for_overwrite<unsigned char[]>(capacity);
  stream.capacity = capacity;
  return stream;
}

OutStream standard_output = out_stream_on(STDOUT_FILENO, STDOUT_BUFFER_SIZE);

}  // namespace

// ---- Reading ---------------------------------------------------------------

bool names_a_file(std::string_view name) { return name.find('\0') == std::string_view::npos; }

InStream in_stream_on(int fd, std::size_t capacity) {
  InStream stream;
  stream.fd = fd;
  stream.buffer = std::make_unique_for_overwrite<unsigned char[]>(capacity);
  stream.data = stream.buffer.get();
  stream.capacity = capacity;
  return stream;
}

InStream text_view(const unsigned char* text, std::size_t size) {
  InStream stream;
  stream.data = text;
  stream.capacity = stream.end = size;
  stream.ended = true;
  return stream;
}

bool open_in_stream(InStream& stream, const std::string& name, std::size_t capacity) {
  if (!names_a_file(name)) return false;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (is_directory(fd)) {
    ::close(fd);
    return false;
  }
  stream = in_stream_on(fd, capacity);
  return true;
}

void close_in_stream(InStream& stream) {
  if (stream.fd >= 0) ::close(stream.fd);
  stream.fd = -1;
}

bool refill(InStream& stream) {
  if (stream.ended) return false;
  if (stream.fd == STDIN_FILENO) flush_stdout();
  stream.buffer_offset += stream.end;
  stream.next = stream.end = 0;
  for (;;) {
    const ssize_t got = ::read(stream.fd, stream.buffer.get(), stream.capacity);
    if (got > 0) {
      stream.next = 0;
      stream.end = static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    // A read error must never pass for the end of the file: that would silently truncate the data.
    if (got < 0 && stream.fd != STDIN_FILENO) stream.failed = true;
    stream.ended = true;
    stream.next = stream.end = 0;
    return false;
  }
}

bool seek_in_stream(InStream& stream, std::uint64_t offset) {
  // A stream over a text held in memory has no descriptor: all of it is in the buffer.
  if (stream.fd < 0) {
    stream.next = static_cast<std::size_t>(std::min<std::uint64_t>(offset, stream.end));
    return stream.next == offset;
  }
  stream.next = stream.end = 0;
  stream.ended = false;
  stream.buffer_offset = offset;
  return ::lseek(stream.fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

// ---- Writing ---------------------------------------------------------------

// Our own standard output is shared, not reopened: reopening would empty a file it appends to.
bool open_out_stream(OutStream& stream, const std::string& name) {
  if (!names_a_file(name)) return false;
  const OutputPlan plan = plan_output(name);
  // A signal between creating the file and guarding it would leave the file behind, so it waits until
  // then; but opening a FIFO or device creates nothing and may wait for a peer, so it stays interruptible.
  const std::optional<sigset_t> before = plan.is_special ? std::nullopt : std::optional(hold_signals());
  const int fd = plan.is_standard_output ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                                         : ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0) guard_output(fd, name, plan);
  if (before) release_signals(*before);
  if (fd < 0) return false;
  stream = out_stream_on(fd, OUTPUT_BUFFER_SIZE);
  return true;
}

bool flush_out_stream(OutStream& stream) {
  if (!stream.failed && stream.length > 0 && !write_all(stream.fd, stream.buffer.get(), stream.length))
    stream.failed = true;
  stream.length = 0;
  return !stream.failed;
}

// Flushes and closes, so that a full disk or a failing close is seen while the output can still be removed.
bool finish_out_stream(OutStream& stream) {
  if (!flush_out_stream(stream)) return false;
  const int fd = stream.fd;
  stream.fd = -1;
  output_closed();
  if (::close(fd) != 0) stream.failed = true;
  return !stream.failed;
}

void write_bytes(OutStream& stream, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    if (stream.length == stream.capacity) flush_out_stream(stream);
    const std::size_t room = std::min(size, stream.capacity - stream.length);
    std::memcpy(stream.buffer.get() + stream.length, bytes, room);
    stream.length += room;
    bytes += room;
    size -= room;
  }
}

// ---- Standard output and exit ----------------------------------------------

void flush_stdout() { flush_out_stream(standard_output); }

void print(std::string_view text) { write_bytes(standard_output, text.data(), text.size()); }

void print_int(std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  print(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void print_lines(std::initializer_list<std::string_view> lines) {
  for (std::string_view text : lines) {
    print(text);
    print("\n");
  }
}

bool stdout_is_terminal() {
  static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  return terminal;
}

namespace {

// How a control character is shown on a terminal, where printing it would drive the terminal instead.
void print_escaped(unsigned char c) {
  static constexpr char NAMED[] = "0......abtnvfr";
  if (c < sizeof NAMED - 1 && NAMED[c] != '.') {
    const char escape[2] = {'\\', NAMED[c]};
    print(std::string_view(escape, 2));
    return;
  }
  static constexpr char HEX[] = "0123456789abcdef";
  const char escape[4] = {'\\', 'x', HEX[c >> 4], HEX[c & 0xF]};
  print(std::string_view(escape, 4));
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

void print_shown(std::string_view text) {
  if (!stdout_is_terminal()) {
    print(text);
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!is_control(c)) continue;
    print(text.substr(start, i - start));
    print_escaped(c);
    start = i + 1;
  }
  print(text.substr(start));
}

bool standard_output_failed() { return standard_output.failed; }

void write_standard_error(std::string_view text) {
  write_all(STDERR_FILENO, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
