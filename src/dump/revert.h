// qvrlt-dump -r: an edited dump read back, translated, checked and written into the file it came from.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dump/dump.h"

// Checks the dump EDITED (options.input) and writes its bytes into FILE; ends the program.
[[noreturn]] void revert_dump(const DumpOptions& options);

// reading.cpp: the dump's lines, read with pread, so that a translation of the same descriptor reads on its own.
struct DumpHeader {
  std::optional<std::string> input;  // the file dumped; none for standard input
  std::uint64_t start = 0;
  std::optional<std::uint64_t> length;  // none: counted on the dump's last line
};

struct ByteLine {
  std::uint64_t number = 0;  // of the line in the dump, from 1
  std::uint64_t offset = 0;  // as its comment gives it
  unsigned count = 0;
  unsigned char bytes[MAX_COLUMNS];     // as its comment shows them: the range's bytes when it was dumped
  std::optional<std::uint32_t> digits;  // before the comment, when nothing else stands there
};

struct DumpReader {
  int fd = -1;
  std::string shown;
  std::unique_ptr<unsigned char[]> buffer;
  std::size_t next = 0;
  std::size_t end = 0;
  std::uint64_t file_offset = 0;
  bool ended = false;
  std::uint64_t line_number = 0;
  std::uint64_t next_offset = 0;  // the offset the next byte line must show
  std::optional<std::uint64_t> closing_count;
  std::size_t last_length = 0;  // of the last byte line read, with its line feed
  std::size_t last_dash = 0;    // where its comment starts
};

DumpReader open_dump_reader(int fd, std::string shown);
// Fails with status 1 when the first three lines are not a header qvrlt-dump writes.
DumpHeader read_dump_header(DumpReader& reader);
// The next byte line; false after the last. A comment that no longer reads as written fails with status 1.
bool read_byte_line(DumpReader& reader, ByteLine& byte_line);
std::string hex_offset(std::uint64_t value);

// translation.cpp: the dump translated by qvrlt's own translator, in a child with fresh run state.
struct TranslationResult {
  std::uint64_t bytes = 0;
  std::uint32_t leftover_bits = 0;
};

// Translates the dump on `edited_fd`, from its start, into `out_fd`; `source_name` is the name its own
// expansions reopen. The child reports a translation error itself and ends with status 1 (2 for a read error).
pid_t start_translation(int edited_fd, const std::string& source_name, const std::string& shown, int out_fd,
                        int result_fd);
// Waits for the child; a failed one ends the program with its status.
TranslationResult finish_translation(pid_t child, int result_fd, const std::string& shown);
// The same translation on the per-character path, writing for each byte the lines of its first and last digit
// (two 32-bit numbers) to `places_fd` instead of the byte.
pid_t start_tracing(int edited_fd, const std::string& source_name, const std::string& shown, int places_fd);

// changes.cpp: the runs of bytes where the translation differs from what the file holds, said and written.
struct ChangeTarget {
  int fd;
  std::string shown;
  std::uint64_t start;  // where the range goes in the file
  std::uint64_t size;   // of the file now (UINT64_MAX when not a regular file)
};

// Says each run on standard error as `0x60e0: 55 -> 75 (1 byte)` and, unless `dry_run`, writes it in place: the
// range's blocks reserved first, and SIGINT, SIGTERM and SIGHUP held from the first write to the last.
void write_changes(const ChangeTarget& target, int translation_fd, std::uint64_t length, bool dry_run);
