// Rounds over one source: a child a round, the records it tells, and the blanks it asks for, made in the overlay
// for the next round to read.
#include "rounds/rounds.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "io/overlay.h"
#include "io/stream.h"

namespace {

// The byte that starts a record. The kinds a unit adds for its own records must differ from these,
// because take_records tries these first.
constexpr char SAID = 'T';
constexpr char DEFINITION_FILE = 'D';
constexpr char ERROR = 'E';
constexpr char BLANK_CHARACTER = 'C';
constexpr char BLANK_EXPANSION = 'X';
constexpr char BLANK_NESTED_EXPANSION = 'N';
constexpr char LEFTOVER_BITS = 'L';

std::string place_field(const SavedPosition& at) { return std::to_string(at.line) + " " + std::to_string(at.column); }

using RecordPlace = std::optional<std::pair<std::int32_t, std::int32_t>>;

// The text a blank applies to: the source's, or a definition file's.
std::string* text_of(Rounds& rounds, const std::string& path) {
  if (!path.empty()) return overlay_file(path);
  if (rounds.source_text != nullptr) return rounds.source_text;
  return overlay_file(rounds.source);
}

// Where a place of the round stands in the text it names, through the text's lines, found once.
std::optional<std::size_t> offset_in(Rounds& rounds, const std::string& text, const RecordPlace& at) {
  if (!at) return std::nullopt;
  // The line starts are kept under the address of the text, so the string must stay where it is,
  // and blanks must leave its lines at their offsets, for as long as the rounds last.
  auto lines = rounds.line_starts.find(&text);
  if (lines == rounds.line_starts.end()) lines = rounds.line_starts.emplace(&text, line_starts(text)).first;
  return offset_at(lines->second, text.size(), at->first, at->second);
}

bool blank_character(Rounds& rounds, std::string* text, const RecordPlace& at) {
  const std::optional<std::size_t> from = text != nullptr ? offset_in(rounds, *text, at) : std::nullopt;
  if (!from) return false;
  // Both ends are blanked, hence the - 1: a sequence of 2 bytes at offset 10 goes from 10 to 11.
  blank(*text, *from, *from + sequence_length(*text, *from) - 1);
  return true;
}

// From the "*" at `at` through the next "*", or to the end.
bool blank_nested_expansion(Rounds& rounds, std::string* text, const RecordPlace& at) {
  const std::optional<std::size_t> from = text != nullptr ? offset_in(rounds, *text, at) : std::nullopt;
  if (!from) return false;
  // The search starts after the opening mark, which would otherwise be found as its own closing
  // one.
  const std::size_t closing = text->find(EXPANSION_MARK, *from + 1);
  blank(*text, *from, closing == std::string::npos ? text->size() - 1 : closing);
  return true;
}

bool blank_range(Rounds& rounds, std::string* text, const RecordPlace& from, const RecordPlace& to) {
  if (text == nullptr) return false;
  const std::optional<std::size_t> first = offset_in(rounds, *text, from);
  const std::optional<std::size_t> last = offset_in(rounds, *text, to);
  if (!first || !last || *last < *first) return false;
  blank(*text, *first, *last);
  return true;
}

// Takes in what a round said; true when another round follows: a blank asked for and made, or what the
// unit's own records ask for.
bool take_records(Rounds& rounds, const std::string& records, const OwnRecord& own) {
  // Records take effect in the order they were sent. A broken one ends the reading and rules out
  // another round, but what came before it stays taken in.
  RecordReader reader{records};
  bool another = false;
  while (!reader.rest.empty() && !reader.broken) {
    const char kind = reader.rest.front();
    reader.rest.remove_prefix(1);
    if (kind == SAID) {
      rounds.said.insert(reader.field());
    } else if (kind == DEFINITION_FILE) {
      rounds.definition_files.push_back(reader.field());
    } else if (kind == ERROR) {
      ++rounds.errors;
    } else if (kind == LEFTOVER_BITS) {
      rounds.locating_leftover_bits = another = true;
    } else if (kind == BLANK_CHARACTER) {
      // The path is read in a statement of its own: as arguments of one call, the two fields could
      // be read in either order. The same holds for `from` below.
      const std::string path = reader.field();
      another = blank_character(rounds, text_of(rounds, path), reader.place());
    } else if (kind == BLANK_NESTED_EXPANSION) {
      const std::string path = reader.field();
      another = blank_nested_expansion(rounds, text_of(rounds, path), reader.place());
    } else if (kind == BLANK_EXPANSION) {
      const auto from = reader.place();
      another = blank_range(rounds, text_of(rounds, {}), from, reader.place());
    } else if (const std::optional<bool> asked = own(kind, reader)) {
      another = another || *asked;
    } else {
      // How many fields an unknown kind has cannot be told, so nothing after it can be read
      // either.
      reader.broken = true;
    }
  }
  return another && !reader.broken;
}

// What of the error's text the next round finds blank: the offending character, the whole expansion in
// progress, an expansion in a body, or nothing, when no round can go on.
enum class Blanked { nothing, character, expansion, nested_expansion };

// Chooses by the error's code and by whether an expansion was in progress. A 302 in an expansion
// takes the whole expansion out of the source, as the character itself is not what the source
// holds there; outside one, the character goes.
Blanked blanked_after(const ErrorReport& error, bool in_bodies) {
  const bool in_expansion = error.expansion != nullptr;
  // The expansions of every definition are no text of the source: what goes is in the body.
  if (in_bodies) {
    if (error.code == 301) return Blanked::nested_expansion;
    return error.code == 200 || error.code == 302 ? Blanked::character : Blanked::nothing;
  }
  switch (error.code) {
    case 200: return Blanked::character;
    case 301: return Blanked::expansion;
    case 302: return in_expansion ? Blanked::expansion : Blanked::character;
    case 304:
    case 305:
    case 306:
    case 307:
    case 308: return in_expansion ? Blanked::expansion : Blanked::nothing;
    default: return Blanked::nothing;
  }
}

int wait_for(pid_t child) {
  int status = 0;
  // A signal may interrupt the wait before the child has ended.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

// Each field goes out as its size, a colon and its bytes, so it may hold any byte, colons too: the
// path "a.txt" is sent as "D5:a.txt".
void send_record(const Rounds& rounds, char kind, std::initializer_list<std::string_view> fields) {
  std::string record(1, kind);
  for (const std::string_view field : fields) {
    record += std::to_string(field.size()) + ":";
    record += field;
  }
  // A record lost makes the rounds stop after this one, never report anything wrong.
  write_fully(rounds.report_fd, reinterpret_cast<const unsigned char*>(record.data()), record.size());
}

std::string RecordReader::field() {
  const std::size_t colon = rest.find(':');
  std::size_t size = 0;
  // The digits must reach up to the colon and the size must fit in what follows it. Subtracting
  // from the rest avoids the overflow that adding a huge size to `colon` could bring. "5:a.txtE"
  // gives "a.txt" and leaves "E".
  if (colon == std::string_view::npos ||
      std::from_chars(rest.data(), rest.data() + colon, size).ptr != rest.data() + colon ||
      rest.size() - colon - 1 < size) {
    // Emptying the rest makes later calls fail as well, so a caller may read several fields and
    // look at `broken` afterwards.
    broken = true;
    rest = {};
    return {};
  }
  std::string text(rest.substr(colon + 1, size));
  rest.remove_prefix(colon + 1 + size);
  return text;
}

// A text that holds no two numbers gives no place but leaves the reader whole; the blank is then
// refused.
RecordPlace RecordReader::place() {
  std::int32_t at_line = 0;
  std::int32_t at_column = 0;
  const std::string text = field();
  if (std::sscanf(text.c_str(), "%d %d", &at_line, &at_column) != 2) return std::nullopt;
  return std::make_pair(at_line, at_column);
}

// These write to `report_fd`, which run_round sets in the child; the parent's Rounds changes when
// take_records reads the records.
void tell_said(const Rounds& rounds, const std::string& text) { send_record(rounds, SAID, {text}); }
void tell_definition_file(const Rounds& rounds, const std::string& path) {
  send_record(rounds, DEFINITION_FILE, {path});
}
void tell_error(const Rounds& rounds) { send_record(rounds, ERROR, {}); }

bool ask_for_blank(const Rounds& rounds, const ErrorReport& error, bool in_bodies) {
  const Blanked blanked = blanked_after(error, in_bodies);
  // `errors` counts the rounds before, and the 1 is this round's error: with a maximum of 3 and 2
  // counted, no blank is asked for. A maximum of 0 sets no limit.
  if (blanked == Blanked::nothing || (rounds.max_errors != 0 && rounds.errors + 1 >= rounds.max_errors)) return false;
  const bool definition_file = error.expansion != nullptr && error.expansion->reading_definitions;
  const std::string path = definition_file ? error.expansion->path : std::string();
  // An expansion is sent without a path, since take_records blanks it in the source; the other two
  // name the definition file being read, or nothing for the source.
  if (blanked == Blanked::expansion)
    send_record(rounds, BLANK_EXPANSION,
                {place_field(error.expansion->opening), place_field(error.expansion->closing)});
  else
    send_record(rounds, blanked == Blanked::character ? BLANK_CHARACTER : BLANK_NESTED_EXPANSION,
                {path, place_field(error.at)});
  return true;
}

// Asks for another round without any blank: the parent sets `locating_leftover_bits`, which the
// next child inherits.
void tell_leftover_bits(const Rounds& rounds) { send_record(rounds, LEFTOVER_BITS, {}); }

void note_entry(ByteBeginnings& beginnings, std::uint64_t bits) { beginnings.bits_at_entry = bits; }

// Notes the expansion if a byte began in it, replacing the one noted before. Entered at 5 bits and
// left at 19, its first byte could start at 8 and its last began at 16; left at 8, it began none
// and nothing changes.
void note_leaving(ByteBeginnings& beginnings, const Expansion& expansion, std::uint64_t bits) {
  const std::uint64_t first_start = (beginnings.bits_at_entry + 7) / 8 * 8;
  if (first_start >= bits) return;
  beginnings.began_in = expansion;
  beginnings.last_began = (bits - 1) / 8 * 8;
}

// With 19 bits and 3 left over, the unfinished byte began at 16, which must be the start noted; a
// byte begun later, outside the expansion, does not match. The pointer is into `beginnings` and
// lasts no longer than what is noted there.
const Expansion* leftover_began_in(const ByteBeginnings& beginnings, std::uint64_t bits, unsigned left_over) {
  return beginnings.began_in && beginnings.last_began == bits - left_over ? &*beginnings.began_in : nullptr;
}

// Reads until the writing ends are closed. Having no text means the time ran out or the poll
// failed; a failed read instead gives what came so far.
std::optional<std::string> read_until(int fd, std::optional<RoundClock::time_point> deadline) {
  std::string text;
  char block[1 << 16];
  for (;;) {
    int wait = -1;
    if (deadline) {
      // Worked out anew on each pass, so that neither signals nor a child that keeps writing can
      // put the deadline off.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - RoundClock::now());
      if (left.count() <= 0) return std::nullopt;
      wait = static_cast<int>(left.count());
    }
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(block, static_cast<std::size_t>(got));
  }
}

// `round` runs in a forked child, so what it changes in memory is lost to the parent except for
// what it sends. It is to exit by itself, with ROUND_GOES_ON if another round may follow;
// returning counts as a failure.
RoundEnd run_round(Rounds& rounds, const std::function<void()>& round, const OwnRecord& own,
                   std::optional<RoundClock::time_point> deadline) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {.error = errno};
  // Taken before the fork, so the child can tell whether its parent died before the death signal
  // was set.
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    // A round that may be cut short must not outlive what waits for it.
    if (deadline && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)) std::_Exit(1);
    ::close(report[0]);
    rounds.report_fd = report[1];
    round();
    // Leaves without exit handlers and without flushing stream buffers copied from the parent.
    std::_Exit(1);
  }
  // Saved before close can change it. The parent's writing end must be closed, or the read below
  // would not see the end of the records.
  const int failure = errno;
  ::close(report[1]);
  if (child < 0) {
    ::close(report[0]);
    return {.error = failure};
  }
  // Read before waiting: a child whose records fill the pipe blocks until they are read, and would
  // not end.
  const std::optional<std::string> records = read_until(report[0], deadline);
  ::close(report[0]);
  if (!records) ::kill(child, SIGKILL);
  // A killed child is waited for too, so that no zombie stays behind.
  const int status = wait_for(child);
  if (!records) return {.how = RoundEnd::How::out_of_time};
  const bool asked = take_records(rounds, *records, own);
  // A blank made is not enough: the child must also have exited by itself with the agreed status.
  // The records of one that crashed are still taken in, but no round follows.
  const bool goes_on = asked && WIFEXITED(status) && WEXITSTATUS(status) == ROUND_GOES_ON;
  return {.how = RoundEnd::How::ended, .status = status, .goes_on = goes_on};
}
