// The input of qvrlt-dump and the range of it that the options name; a pipe is read forward only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dump/dump.h"

namespace {

constexpr std::size_t READ_SIZE = std::size_t{1} << 20;

// The next bytes of the stream, or false at its end; a failed read is never taken for the end.
bool more_bytes(DumpInput& input) {
  InStream& in = input.stream;
  if (in.next < in.end) return true;
  errno = 0;
  if (refill(in)) return true;
  if (in.failed || errno != 0) fail_on(input.shown, errno != 0 ? errno : EIO);
  return false;
}

[[noreturn]] void fail_past_end(const DumpInput& input, const DumpOptions& options, std::uint64_t size) {
  const std::string where = options.seek_from_end ? "-s -" + std::to_string(options.seek) + " starts before"
                                                  : "offset " + std::to_string(options.seek) + " is past the end of";
  fail_program(input.shown + ": " + where + " the input (" + std::to_string(size) + (size == 1 ? " byte)" : " bytes)"));
}

// A pipe: -s N reads N bytes and drops them.
std::uint64_t skip_bytes(DumpInput& input, std::uint64_t count) {
  std::uint64_t skipped = 0;
  while (skipped < count && more_bytes(input)) {
    InStream& in = input.stream;
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(in.end - in.next, count - skipped));
    in.next += taken;
    skipped += taken;
  }
  return skipped;
}

// A pipe: -s -N keeps the last N bytes in a ring of N, put back in order at the end.
std::string last_bytes(DumpInput& input, std::uint64_t count, std::uint64_t& total) {
  std::string ring;
  std::size_t head = 0;
  total = 0;
  while (more_bytes(input)) {
    InStream& in = input.stream;
    const unsigned char* data = in.data + in.next;
    std::size_t size = in.end - in.next;
    in.next = in.end;
    total += size;
    if (ring.size() < count) {
      const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(size, count - ring.size()));
      // Grown as the pipe gives bytes, never past `count`.
      if (ring.size() + taken > ring.capacity())
        ring.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 2 * (ring.size() + taken))));
      ring.append(reinterpret_cast<const char*>(data), taken);
      data += taken;
      size -= taken;
    }
    // Only the last `count` bytes of this chunk can survive.
    if (size > count) {
      data += size - count;
      size = static_cast<std::size_t>(count);
    }
    for (; size > 0; --size, ++data) {
      ring[head] = static_cast<char>(*data);
      head = head + 1 == ring.size() ? 0 : head + 1;
    }
  }
  std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(head), ring.end());
  return ring;
}

}  // namespace

DumpInput open_dump_input(const std::string& name) {
  DumpInput input;
  input.is_standard_input = name == "-";
  input.shown = input.is_standard_input ? "standard input" : shown_name(name);
  int fd = STDIN_FILENO;
  if (!input.is_standard_input) {
    if (!names_a_file(name)) fail_on(input.shown, ENOENT);
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail_on(input.shown, errno);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail_on(input.shown, errno);
  if (S_ISDIR(info.st_mode)) fail_on(input.shown, EISDIR);
  input.sized = S_ISREG(info.st_mode);
  input.size = static_cast<std::uint64_t>(info.st_size);
  input.stream = in_stream_on(fd, READ_SIZE);
  // A regular file that says it is empty may be a generated one (/proc) whose bytes show only when read.
  if (input.sized && input.size == 0) input.sized = !more_bytes(input);
  return input;
}

DumpRange find_range(DumpInput& input, const DumpOptions& options) {
  DumpRange range;
  const std::uint64_t wanted = options.length.value_or(UINT64_MAX);
  if (input.sized) {
    if (options.seek > input.size) fail_past_end(input, options, input.size);
    range.start = options.seek_from_end ? input.size - options.seek : options.seek;
    range.limit = std::min(wanted, input.size - range.start);
    range.length = range.limit;
    if (!seek_in_stream(input.stream, range.start)) fail_on(input.shown, errno);
  } else if (options.seek_from_end) {
    std::uint64_t total = 0;
    range.tail = last_bytes(input, options.seek, total);
    if (options.seek > total) fail_past_end(input, options, total);
    range.start = total - options.seek;
    if (range.tail->size() > wanted) range.tail->resize(static_cast<std::size_t>(wanted));
    range.length = range.tail->size();
  } else {
    const std::uint64_t skipped = skip_bytes(input, options.seek);
    if (skipped < options.seek) fail_past_end(input, options, skipped);
    range.start = options.seek;
    range.limit = wanted;
  }
  return range;
}

std::uint64_t dump_range(DumpInput& input, const DumpRange& range, LineWriter& writer) {
  if (range.tail) {
    write_dump_bytes(writer, reinterpret_cast<const unsigned char*>(range.tail->data()), range.tail->size());
    return range.tail->size();
  }
  std::uint64_t done = 0;
  while (done < range.limit && more_bytes(input)) {
    InStream& in = input.stream;
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(in.end - in.next, range.limit - done));
    write_dump_bytes(writer, in.data + in.next, taken);
    in.next += taken;
    done += taken;
    if (writer.out->failed) return done;
  }
  // A file that shrank while it was read would leave a header that promised bytes never dumped.
  if (range.length && done < *range.length) fail_program(input.shown + ": the file shrank while it was read");
  return done;
}
