// qvrlt-dump -r's writing: only the bytes that change, in place, all of them or, should a signal come, still all.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dump/revert.h"
#include "io/output_guard.h"
#include "io/standard_output.h"

namespace {

constexpr std::size_t CHUNK_SIZE = std::size_t{1} << 20;
constexpr std::size_t SHOWN_BYTES = 16;  // of a run, before " ..."
constexpr std::size_t REPORT_FLUSH = std::size_t{1} << 16;

struct Run {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  bool past_end = false;  // bytes the file does not hold yet
  std::string before;
  std::string after;
};

struct Writer {
  const ChangeTarget* target = nullptr;
  bool dry_run = false;
  bool writing = false;  // signals are held
  sigset_t signals_before{};
  std::optional<Run> run;
  std::uint64_t runs = 0;
  std::string report;
};

void add_hex(std::string& text, unsigned char value) {
  static constexpr char HEX[] = "0123456789abcdef";
  if (!text.empty()) text += ' ';
  text += HEX[value >> 4];
  text += HEX[value & 0xF];
}

void flush_report(Writer& writer) {
  write_standard_error(writer.report);
  writer.report.clear();
}

void end_run(Writer& writer) {
  if (!writer.run) return;
  const Run& run = *writer.run;
  const std::string more = run.length > SHOWN_BYTES ? " ..." : "";
  writer.report += hex_offset(run.start) + ": " + (run.past_end ? std::string("past the end") : run.before + more) +
                   " -> " + run.after + more + " (" + std::to_string(run.length) +
                   (run.length == 1 ? " byte)\n" : " bytes)\n");
  ++writer.runs;
  writer.run.reset();
  if (writer.report.size() >= REPORT_FLUSH) flush_report(writer);
}

// The run being written is not said: the message names where it failed.
[[noreturn]] void fail_writing(Writer& writer, std::uint64_t offset, int error) {
  const bool some_written = writer.runs > 0 || (writer.run && offset > writer.run->start);
  writer.run.reset();
  flush_report(writer);
  fail_program(writer.target->shown + ": writing at " + hex_offset(offset) + ": " + std::strerror(error) +
               (some_written ? "; the runs before it are written: a rerun with --force completes the patch" : ""));
}

// A sparse range or one past the end gets its blocks before the first byte is written, so that a full disk
// is found while nothing is written yet. File systems without the call are written as they are.
void reserve_range(Writer& writer, std::uint64_t length) {
  const ChangeTarget& target = *writer.target;
  if (target.size == UINT64_MAX || length == 0) return;
  const int mode = target.start + length <= target.size ? 0 : FALLOC_FL_KEEP_SIZE;
  if (::fallocate(target.fd, mode, static_cast<off_t>(target.start), static_cast<off_t>(length)) == 0) return;
  if (errno == EOPNOTSUPP || errno == ENOSYS || errno == ENODEV || errno == EINVAL) return;
  fail_program(target.shown + ": cannot reserve the range's blocks: " + std::strerror(errno) + "; nothing written");
}

// Before the first write: from here to the last, a signal waits, so that the range holds all of the edit or none.
void start_writing(Writer& writer, std::uint64_t length) {
  if (writer.writing || writer.dry_run) return;
  reserve_range(writer, length);
  writer.signals_before = hold_signals();
  writer.writing = true;
}

void write_piece(Writer& writer, const unsigned char* bytes, std::size_t size, std::uint64_t offset) {
  if (writer.dry_run) return;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = ::pwrite(writer.target->fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail_writing(writer, offset + done, written < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(written);
  }
}

void note_piece(Writer& writer, const unsigned char* now, const unsigned char* after, std::size_t size,
                std::uint64_t offset, bool past_end) {
  if (writer.run && (writer.run->start + writer.run->length != offset || writer.run->past_end != past_end))
    end_run(writer);
  if (!writer.run) writer.run = Run{offset, 0, past_end, "", ""};
  Run& run = *writer.run;
  for (std::size_t i = 0; i < size && run.length + i < SHOWN_BYTES; ++i) {
    if (!past_end) add_hex(run.before, now[i]);
    add_hex(run.after, after[i]);
  }
  run.length += size;
  write_piece(writer, after, size, offset);
}

std::size_t read_chunk(int fd, unsigned char* to, std::size_t size, std::uint64_t offset, const std::string& shown) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, to + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail_on(shown, errno);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// The changed pieces of one chunk: bytes that differ, and all that lie past what the file holds.
void compare_chunk(Writer& writer, const unsigned char* after, const unsigned char* now, std::size_t size,
                   std::size_t held, std::uint64_t offset, std::uint64_t length) {
  std::size_t i = 0;
  while (i < held) {
    i = static_cast<std::size_t>(std::mismatch(now + i, now + held, after + i).first - now);
    if (i == held) break;
    std::size_t end = i;
    while (end < held && now[end] != after[end]) ++end;
    start_writing(writer, length);
    note_piece(writer, now + i, after + i, end - i, offset + i, false);
    i = end;
  }
  if (held < size) {
    start_writing(writer, length);
    note_piece(writer, now + held, after + held, size - held, offset + held, true);
  }
}

}  // namespace

void write_changes(const ChangeTarget& target, int translation_fd, std::uint64_t length, bool dry_run) {
  Writer writer;
  writer.target = &target;
  writer.dry_run = dry_run;
  const auto after = std::make_unique_for_overwrite<unsigned char[]>(CHUNK_SIZE);
  const auto now = std::make_unique_for_overwrite<unsigned char[]>(CHUNK_SIZE);
  for (std::uint64_t done = 0; done < length;) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK_SIZE, length - done));
    if (read_chunk(translation_fd, after.get(), size, done, "the translation") != size)
      fail_program("the translation: shorter than it said");
    const std::uint64_t offset = target.start + done;
    const std::size_t held = offset >= target.size ? 0 : read_chunk(target.fd, now.get(), size, offset, target.shown);
    compare_chunk(writer, after.get(), now.get(), size, held, offset, length);
    done += size;
  }
  end_run(writer);
  if (!dry_run && ::close(target.fd) != 0) fail_writing(writer, target.start + length, errno);
  if (writer.runs == 0) writer.report += target.shown + ": holds the dump's bytes already: nothing to write\n";
  if (dry_run && writer.runs > 0) writer.report += "dry run: nothing written\n";
  flush_report(writer);
  if (writer.writing) release_signals(writer.signals_before);
}
