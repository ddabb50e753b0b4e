// Buffered streams: files read and written in large blocks.
#include "io/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "io/output_guard.h"
#include "io/overlay.h"
#include "io/standard_output.h"

namespace {

constexpr std::size_t OUTPUT_BUFFER_SIZE = std::size_t{1} << 18;

bool is_directory(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

OutStream out_stream_on(int fd, std::size_t capacity) {
  OutStream stream;
  stream.fd = fd;
  stream.buffer = std::make_unique_for_overwrite<unsigned char[]>(capacity);
  stream.capacity = capacity;
  return stream;
}

std::size_t write_fully(int fd, const unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = ::write(fd, data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  return done;
}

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
  if (const std::string* text = overlaid_text(name)) {
    stream = text_view(reinterpret_cast<const unsigned char*>(text->data()), text->size());
    return true;
  }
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
      if (stream.copy != nullptr) stream.copy->append(reinterpret_cast<const char*>(stream.data), stream.end);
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
  // Standard output closed at start has nowhere to take the data: the /dev/null there would lose it.
  if (stdout_was_closed_at_start() && names_descriptor_one(name)) return false;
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
  if (stream.failed || stream.length == 0) {
    stream.length = 0;
    return !stream.failed;
  }
  if (write_fully(stream.fd, stream.buffer.get(), stream.length) < stream.length) {
    stream.failed = true;
    stream.error = errno;
  }
  stream.written += stream.length;
  stream.length = 0;
  return !stream.failed;
}

// Flushes and closes, so that a full disk or a failing close is seen while the output can still be undone.
bool finish_out_stream(OutStream& stream) {
  if (!flush_out_stream(stream)) return false;
  // A close that fails (EIO on a network or FUSE file system) has let the descriptor go all the same; a
  // duplicate, given up only once the close succeeded, still lets the error path empty the file.
  const int kept = ::fcntl(stream.fd, F_DUPFD_CLOEXEC, 0);
  empty_output_through(kept);
  const bool closed = ::close(stream.fd) == 0;
  stream.fd = kept;
  if (!closed) {
    stream.failed = true;
    stream.error = errno;
    return false;
  }
  output_closed();
  if (kept >= 0) ::close(kept);
  stream.fd = -1;
  return true;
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
