// qvrlt-dump: any file shown as commented Quorvel source that translates back to exactly its bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/escape.h"
#include "io/program.h"
#include "io/stream.h"

inline constexpr std::string_view DUMP_PROGRAM = "qvrlt-dump";
inline constexpr unsigned DEFAULT_COLUMNS = 4;
inline constexpr unsigned MAX_COLUMNS = 256;

inline constexpr int STATUS_USAGE = 1;
inline constexpr int STATUS_FAILED = 2;
inline constexpr int STATUS_CHANGED = 3;  // -r: the file no longer holds what the dump showed

struct DumpOptions {
  std::string input = "-";
  std::string output = "-";
  unsigned columns = DEFAULT_COLUMNS;
  bool plain = false;
  std::uint64_t seek = 0;
  bool seek_from_end = false;  // -s -N: N bytes before the end
  std::optional<std::uint64_t> length;
  bool seek_given = false;
  bool revert = false;  // -r: input is an edited dump, output the file it goes back into
  bool force = false;
  bool dry_run = false;
};

// options.cpp
DumpOptions read_dump_options(int argc, char** argv);

// lines.cpp: the lines of the dump, fed with the range's bytes as they are read.
struct HeaderFacts {
  std::string input;  // empty for standard input
  std::uint64_t start;
  std::optional<std::uint64_t> length;  // unknown until the end on a pipe
  std::string dump;                     // the dump's own file; empty for standard output
};

struct LineWriter {
  OutStream* out;
  unsigned columns;
  bool plain;
  std::uint64_t offset;                     // of the next byte
  unsigned char pending[MAX_COLUMNS] = {};  // the bytes of a line that the last chunk left incomplete
  unsigned pending_count = 0;
};

void write_header(OutStream& out, const HeaderFacts& facts);
void write_trailer(OutStream& out, std::uint64_t length);
void write_dump_bytes(LineWriter& writer, const unsigned char* data, std::size_t count);
void finish_dump_lines(LineWriter& writer);

// range.cpp: the input, the range the options name in it, and its bytes fed to a writer.
struct DumpInput {
  InStream stream;
  std::string shown;  // the name as messages show it
  bool is_standard_input = false;
  bool sized = false;  // a regular file whose size is known before reading it
  std::uint64_t size = 0;
};

struct DumpRange {
  std::uint64_t start = 0;
  std::optional<std::uint64_t> length;  // known before the first line is written
  std::uint64_t limit = UINT64_MAX;     // at most this many bytes from the stream
  std::optional<std::string> tail;      // -s -N on a pipe: the last N bytes, already read
};

DumpInput open_dump_input(const std::string& name);
DumpRange find_range(DumpInput& input, const DumpOptions& options);
// Returns how many bytes it dumped.
std::uint64_t dump_range(DumpInput& input, const DumpRange& range, LineWriter& writer);
