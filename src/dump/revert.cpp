// qvrlt-dump -r: the edited dump and its file opened, the dump translated and checked line by line, the file
// checked against the bytes the dump showed; only then is anything written.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dump/revert.h"
#include "io/files.h"

namespace {

constexpr std::size_t WINDOW_SIZE = std::size_t{1} << 20;

struct Edited {
  int fd = -1;
  std::string shown;
  std::string source_name;  // what the translation's own expansions reopen
};

int temporary_file(std::string_view what) {
  const char* directory = std::getenv("TMPDIR");
  const std::string place = directory != nullptr && *directory != '\0' ? directory : "/tmp";
  int fd = ::open(place.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A file system without unnamed files: a named one, removed at once.
  std::string name = place + "/qvrlt-dump.XXXXXX";
  fd = ::mkstemp(name.data());
  if (fd < 0)
    fail_program("cannot make a temporary file for " + std::string(what) + " in " + shown_name(place) + ": " +
                 std::strerror(errno));
  ::unlink(name.c_str());
  return fd;
}

// A dump that cannot be read twice, as from a pipe, is kept in a temporary file for the translation and the checks.
int copy_of(int from, const std::string& shown) {
  const int to = temporary_file(shown);
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(WINDOW_SIZE);
  for (;;) {
    const ssize_t got = ::read(from, buffer.get(), WINDOW_SIZE);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail_on(shown, errno);
    if (got == 0) return to;
    if (write_fully(to, buffer.get(), static_cast<std::size_t>(got)) != static_cast<std::size_t>(got))
      fail_program("cannot keep a copy of " + shown + ": " + std::strerror(errno));
  }
}

Edited open_edited(const std::string& name) {
  Edited edited;
  const bool from_stdin = name == "-";
  edited.shown = from_stdin ? "standard input" : shown_name(name);
  int fd = STDIN_FILENO;
  if (!from_stdin) {
    if (!names_a_file(name)) fail_on(edited.shown, ENOENT);
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail_on(edited.shown, errno);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail_on(edited.shown, errno);
  if (S_ISDIR(info.st_mode)) fail_on(edited.shown, EISDIR);
  if (from_stdin || !S_ISREG(info.st_mode)) fd = copy_of(fd, edited.shown);
  edited.fd = fd;
  edited.source_name = S_ISREG(info.st_mode) && !from_stdin ? name : "/proc/self/fd/" + std::to_string(fd);
  return edited;
}

struct Target {
  int fd = -1;
  std::string shown;
  std::uint64_t size = 0;
  std::uint64_t start = 0;  // where the range goes
};

Target open_target(const DumpOptions& options, const DumpHeader& header, const Edited& edited) {
  const bool named = options.output != "-";
  if (!named && !header.input)
    fail_program_with(STATUS_USAGE, edited.shown + ": a dump of standard input: name the FILE to write it back into");
  const std::string& name = named ? options.output : *header.input;
  Target target;
  target.shown = shown_name(name);
  if (!names_a_file(name)) fail_on(target.shown, ENOENT);
  target.fd = ::open(name.c_str(), (options.dry_run ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (target.fd < 0) fail_on(target.shown, errno);
  struct stat info {};
  struct stat dump_info {};
  if (::fstat(target.fd, &info) != 0 || ::fstat(edited.fd, &dump_info) != 0) fail_on(target.shown, errno);
  if (S_ISDIR(info.st_mode)) fail_on(target.shown, EISDIR);
  if (same_file(info, dump_info)) fail_program(target.shown + ": is the dump itself");
  target.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : UINT64_MAX;
  target.start = options.seek_given ? options.seek : header.start;
  return target;
}

// The bytes the file holds now, read a window at a time as the dump's lines come.
struct FileWindow {
  const Target* target;
  std::unique_ptr<unsigned char[]> data = std::make_unique_for_overwrite<unsigned char[]>(WINDOW_SIZE);
  std::uint64_t start = 0;
  std::size_t size = 0;  // what the file held of the window
  bool loaded = false;
};

// The bytes at `offset` that the window holds; fewer than asked only at the end of the file.
std::size_t bytes_at(FileWindow& window, std::uint64_t offset, const unsigned char*& bytes) {
  if (!window.loaded || offset < window.start || offset >= window.start + WINDOW_SIZE) {
    window.start = offset;
    window.size = 0;
    window.loaded = true;
    while (window.size < WINDOW_SIZE) {
      const ssize_t got = ::pread(window.target->fd, window.data.get() + window.size, WINDOW_SIZE - window.size,
                                  static_cast<off_t>(offset + window.size));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) fail_on(window.target->shown, errno);
      if (got == 0) break;
      window.size += static_cast<std::size_t>(got);
    }
  }
  const std::uint64_t from = offset - window.start;
  bytes = window.data.get() + from;
  return from >= window.size ? 0 : window.size - static_cast<std::size_t>(from);
}

// What the comments said of the file as it is now: the first offset that no longer holds the dumped byte.
struct BeforeImage {
  std::optional<std::uint64_t> changed_at;
  unsigned char now = 0;
  unsigned char dumped = 0;
  std::optional<std::uint64_t> ends_at;  // the file ends inside the range
};

void compare_line(FileWindow& window, const ByteLine& byte_line, std::uint64_t at, BeforeImage& image) {
  if (image.changed_at || image.ends_at) return;
  unsigned done = 0;
  while (done < byte_line.count) {
    const unsigned char* now = nullptr;
    const std::size_t held = std::min<std::size_t>(bytes_at(window, at + done, now), byte_line.count - done);
    if (held == 0) {
      image.ends_at = at + done;
      return;
    }
    if (std::memcmp(now, byte_line.bytes + done, held) != 0) {
      std::size_t i = 0;
      while (now[i] == byte_line.bytes[done + i]) ++i;
      image.changed_at = at + done + i;
      image.now = now[i];
      image.dumped = byte_line.bytes[done + i];
      return;
    }
    done += static_cast<unsigned>(held);
  }
}

std::string count_of(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

void open_pipe(int ends[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) fail_program(std::string("cannot make a pipe: ") + std::strerror(errno));
}

bool read_place(InStream& in, std::int32_t place[2]) {
  unsigned char* to = reinterpret_cast<unsigned char*>(place);
  for (std::size_t i = 0; i < 2 * sizeof(std::int32_t); ++i) {
    const int c = read_byte(in);
    if (c == END_OF_INPUT) return false;
    to[i] = static_cast<unsigned char>(c);
  }
  return true;
}

// The first byte line whose digits are not eight for each byte its comment shows: every byte it shows must
// start and end on it. None when the lines hold their bytes, and the difference lies elsewhere.
std::optional<std::uint64_t> line_with_wrong_digits(const Edited& edited, bool leftover_bits) {
  int ends[2];
  open_pipe(ends);
  const pid_t child = start_tracing(edited.fd, edited.source_name, edited.shown, ends[1]);
  ::close(ends[1]);
  InStream places = in_stream_on(ends[0], WINDOW_SIZE);
  DumpReader reader = open_dump_reader(edited.fd, edited.shown);
  read_dump_header(reader);
  ByteLine byte_line;
  std::optional<std::uint64_t> found;
  std::uint64_t last_line = 0;
  std::int32_t place[2];
  while (!found && read_byte_line(reader, byte_line)) {
    last_line = byte_line.number;
    // A byte that starts on an earlier line shows that line's extra digits.
    const auto here = static_cast<std::int64_t>(byte_line.number);
    for (unsigned i = 0; i < byte_line.count && !found; ++i) {
      if (!read_place(places, place))
        found = byte_line.number;
      else if (place[0] != here || place[1] != here)
        found = place[0] > 0 && place[0] < here ? static_cast<std::uint64_t>(place[0]) : byte_line.number;
    }
  }
  // More bytes than the lines show: the line of the first one; bits left over: the last line.
  if (!found && read_place(places, place)) found = static_cast<std::uint64_t>(place[0]);
  if (!found && leftover_bits && last_line != 0) found = last_line;
  ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  ::close(ends[0]);
  return found;
}

// What the dump's lines said of their digits: those of a line holding only digits and blanks are counted here;
// a line holding more (a comment, an expansion) is left to a translation that traces each byte.
struct LineDigits {
  std::optional<ByteLine> first_wrong;           // digits and blanks alone, but not 8 for each byte
  std::optional<std::uint64_t> first_unchecked;  // a line holding more than digits and blanks
};

void check_digits(const ByteLine& byte_line, LineDigits& lines) {
  if (!byte_line.digits && !lines.first_unchecked)
    lines.first_unchecked = byte_line.number;
  else if (byte_line.digits && *byte_line.digits != 8 * byte_line.count && !lines.first_wrong)
    lines.first_wrong = byte_line;
}

std::string translation_summary(const TranslationResult& result, std::uint64_t length) {
  if (result.bytes == length && result.leftover_bits == 0) return "";
  std::string holds = "the translation holds " + count_of(result.bytes, "byte", "bytes");
  if (result.leftover_bits != 0) holds += " and " + count_of(result.leftover_bits, "bit", "bits") + " left over";
  return holds + ", the range " + count_of(length, "byte", "bytes");
}

// Every line must hold whole bytes, those its comment shows: digits added on one line and lost on another
// would keep the length and shift every byte between them.
void refuse_wrong_digits(const Edited& edited, const LineDigits& lines, const TranslationResult& result,
                         std::uint64_t length) {
  const std::string summary = translation_summary(result, length);
  const std::string in_brackets = summary.empty() ? "" : " (" + summary + ")";
  const std::optional<ByteLine>& wrong = lines.first_wrong;
  if (wrong && (!lines.first_unchecked || *lines.first_unchecked > wrong->number))
    fail_program_with(STATUS_USAGE, edited.shown + ": line " + std::to_string(wrong->number) + ": " +
                                        count_of(*wrong->digits, "digit", "digits") + ", not the " +
                                        std::to_string(8 * wrong->count) + " of the " +
                                        count_of(wrong->count, "byte", "bytes") +
                                        " its comment shows: digits were added or lost" + in_brackets);
  if (!lines.first_unchecked && summary.empty()) return;
  if (const std::optional<std::uint64_t> traced = line_with_wrong_digits(edited, result.leftover_bits != 0))
    fail_program_with(STATUS_USAGE,
                      edited.shown + ": line " + std::to_string(*traced) +
                          ": its digits are not 8 for each byte its comment shows: digits were added or lost" +
                          in_brackets);
  if (!summary.empty()) fail_program_with(STATUS_USAGE, edited.shown + ": " + summary);
}

[[noreturn]] void refuse_changed_file(const Target& target, const BeforeImage& image, std::uint64_t end) {
  static constexpr char HEX[] = "0123456789abcdef";
  const auto pair = [](unsigned char value) { return std::string{HEX[value >> 4], HEX[value & 0xF]}; };
  if (image.changed_at)
    fail_program_with(STATUS_CHANGED, target.shown + ": offset " + hex_offset(*image.changed_at) + " holds " +
                                          pair(image.now) + ", not the " + pair(image.dumped) +
                                          " the dump shows: the file changed since the dump (--force writes anyway)");
  fail_program_with(STATUS_CHANGED, target.shown + ": ends at offset " + hex_offset(*image.ends_at) +
                                        ", before the range's end at " + hex_offset(end) +
                                        ": the file changed since the dump (--force writes the range, extending it)");
}

}  // namespace

void revert_dump(const DumpOptions& options) {
  const Edited edited = open_edited(options.input);
  DumpReader reader = open_dump_reader(edited.fd, edited.shown);
  const DumpHeader header = read_dump_header(reader);
  const Target target = open_target(options, header, edited);

  const int translation_fd = temporary_file("the translation");
  int result_pipe[2];
  open_pipe(result_pipe);
  const pid_t child = start_translation(edited.fd, edited.source_name, edited.shown, translation_fd, result_pipe[1]);
  ::close(result_pipe[1]);

  // While the child translates: the comments, and the file against what they show.
  FileWindow window{&target};
  BeforeImage image;
  ByteLine byte_line;
  std::uint64_t shown = 0;
  LineDigits lines;
  while (read_byte_line(reader, byte_line)) {
    compare_line(window, byte_line, target.start + (byte_line.offset - header.start), image);
    check_digits(byte_line, lines);
    shown += byte_line.count;
  }
  const std::optional<std::uint64_t> length = header.length ? header.length : reader.closing_count;
  if (!length)
    fail_program_with(STATUS_USAGE,
                      edited.shown + ": no closing count (\"- end of the dump: N bytes\"): the dump is incomplete");
  if (shown != *length)
    fail_program_with(STATUS_USAGE, edited.shown + ": the comments show " + count_of(shown, "byte", "bytes") +
                                        ", the header " + count_of(*length, "byte", "bytes") +
                                        ": lines were added or removed");
  if (target.start > UINT64_MAX - *length) fail_program_with(STATUS_USAGE, target.shown + ": the range ends past 2^64");

  const TranslationResult result = finish_translation(child, result_pipe[0], edited.shown);
  refuse_wrong_digits(edited, lines, result, *length);
  if ((image.changed_at || image.ends_at) && !options.force) refuse_changed_file(target, image, target.start + *length);
  const ChangeTarget into{target.fd, target.shown, target.start, target.size};
  write_changes(into, translation_fd, *length, options.dry_run);
  std::_Exit(0);
}
