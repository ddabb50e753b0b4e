// Buffered streams: files read and written in large blocks, and a text in memory read as a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

inline constexpr int END_OF_INPUT = -1;

// Large enough to make system calls rare and each copy out of the page cache efficient (reads of 256 KiB
// ran the read floor about 10% faster than 64 KiB; 1 MiB no faster), small enough to stay in the cache.
inline constexpr std::size_t INPUT_BUFFER_SIZE = std::size_t{1} << 18;

// A file read through a large buffer; `failed` records a read error, after which it reads as ended and its
// reader reports the error.
struct InStream {
  int fd = -1;
  std::unique_ptr<unsigned char[]> buffer;  // none for a view
  const unsigned char* data = nullptr;      // what is read: the buffer, or the text viewed
  std::size_t capacity = 0;
  std::size_t next = 0;
  std::size_t end = 0;
  std::uint64_t buffer_offset = 0;  // where the buffer's first byte lies in the file
  bool ended = false;
  bool failed = false;
  std::string* copy = nullptr;  // if set, receives every block read: a listing keeps its source as read
};

// A file written through a large buffer; the first failed write makes it `failed` and drops the rest.
struct OutStream {
  int fd = -1;
  std::unique_ptr<unsigned char[]> buffer;
  std::size_t capacity = 0;
  std::size_t length = 0;
  std::uint64_t written = 0;  // bytes handed to the descriptor so far
  bool failed = false;
  int error = 0;  // the errno of the failure
};

// A name holding a NUL names no file: nothing is opened under the part before it.
bool names_a_file(std::string_view name);

// The three kinds of input: a descriptor read in blocks (a file, or standard input for the menu), a
// file opened by name (not a directory; the text that stands for it, io/overlay.h, when one does), and a view of a text
// held in memory, which has no descriptor and must outlive the view.
InStream in_stream_on(int fd, std::size_t capacity);
bool open_in_stream(InStream& stream, const std::string& name, std::size_t capacity);
InStream text_view(const unsigned char* text, std::size_t size);
void close_in_stream(InStream& stream);
bool refill(InStream& stream);
bool seek_in_stream(InStream& stream, std::uint64_t offset);
inline std::uint64_t stream_offset(const InStream& stream) { return stream.buffer_offset + stream.next; }

inline int read_byte(InStream& stream) {
  if (stream.next == stream.end && !refill(stream)) return END_OF_INPUT;
  return stream.data[stream.next++];
}

// The output file, created or emptied, guarded so that a failed run can undo it; or a descriptor already open.
bool open_out_stream(OutStream& stream, const std::string& name);
OutStream out_stream_on(int fd, std::size_t capacity);
bool flush_out_stream(OutStream& stream);
bool finish_out_stream(OutStream& stream);
void write_bytes(OutStream& stream, const void* data, std::size_t size);

inline void write_byte(OutStream& stream, unsigned char value) {
  if (stream.length == stream.capacity) flush_out_stream(stream);
  stream.buffer[stream.length++] = value;
}

// Writes as much of the data as the descriptor takes, through interruptions; returns how much that was.
std::size_t write_fully(int fd, const unsigned char* data, std::size_t size);
