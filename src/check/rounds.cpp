// qvrlt-check's rounds over one FILE: after each error, the text it stands in is blanked in memory and the
// FILE is checked again in a fresh process, until a round ends without an error or cannot go on.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check.h"
#include "io/output_guard.h"
#include "io/overlay.h"
#include "io/program.h"
#include "io/standard_output.h"

namespace {

// A round's records: a kind, then each field as its length, ":" and its bytes.
constexpr char SAID = 'T';
constexpr char DEFINITION_FILE = 'D';
constexpr char ERROR = 'E';
constexpr char BLANK_CHARACTER = 'C';
constexpr char BLANK_EXPANSION = 'X';
constexpr char BLANK_NESTED_EXPANSION = 'N';
constexpr char LEFTOVER_BITS = 'L';
constexpr char CHECK_DEFINITIONS = 'A';
constexpr char DEFINITIONS_CHECKED = 'F';

void send(const FileRounds& rounds, char kind, std::initializer_list<std::string> fields) {
  std::string record(1, kind);
  for (const std::string& field : fields) record += std::to_string(field.size()) + ":" + field;
  const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());
  // A record lost makes the FILE's process stop after this round, never report anything wrong.
  write_fully(rounds.report_fd, bytes, record.size());
}

std::string place_field(const SavedPosition& at) { return std::to_string(at.line) + " " + std::to_string(at.column); }

using RecordPlace = std::optional<std::pair<std::int32_t, std::int32_t>>;

// Reads the records of a round, in the order sent.
struct RecordReader {
  std::string_view rest;
  bool broken = false;

  std::string field() {
    const std::size_t colon = rest.find(':');
    std::size_t size = 0;
    if (colon == std::string_view::npos ||
        std::from_chars(rest.data(), rest.data() + colon, size).ptr != rest.data() + colon ||
        rest.size() - colon - 1 < size) {
      broken = true;
      rest = {};
      return {};
    }
    std::string text(rest.substr(colon + 1, size));
    rest.remove_prefix(colon + 1 + size);
    return text;
  }
  RecordPlace place() {
    std::int32_t line = 0;
    std::int32_t column = 0;
    const std::string text = field();
    if (std::sscanf(text.c_str(), "%d %d", &line, &column) != 2) return std::nullopt;
    return std::make_pair(line, column);
  }
};

// The text a blank of the round applies to: the source's, or a definition file's.
std::string* text_of(FileRounds& rounds, const std::string& file, const std::string& path) {
  if (!path.empty()) return overlay_file(path);
  if (file == "-") return &rounds.standard_input;
  return overlay_file(file);
}

// Where a place of the round stands in the text it names, through the text's lines, found once.
std::optional<std::size_t> offset_in(FileRounds& rounds, const std::string& text, const RecordPlace& at) {
  if (!at) return std::nullopt;
  auto lines = rounds.line_starts.find(&text);
  if (lines == rounds.line_starts.end()) lines = rounds.line_starts.emplace(&text, line_starts(text)).first;
  return offset_at(lines->second, text.size(), at->first, at->second);
}

bool blank_character(FileRounds& rounds, std::string* text, const RecordPlace& at) {
  const std::optional<std::size_t> from = text != nullptr ? offset_in(rounds, *text, at) : std::nullopt;
  if (!from) return false;
  blank(*text, *from, *from + sequence_length(*text, *from) - 1);
  return true;
}

// From the "*" at `at` through the next "*", or to the end.
bool blank_nested_expansion(FileRounds& rounds, std::string* text, const RecordPlace& at) {
  const std::optional<std::size_t> from = text != nullptr ? offset_in(rounds, *text, at) : std::nullopt;
  if (!from) return false;
  const std::size_t closing = text->find(EXPANSION_MARK, *from + 1);
  blank(*text, *from, closing == std::string::npos ? text->size() - 1 : closing);
  return true;
}

bool blank_range(FileRounds& rounds, std::string* text, const RecordPlace& from, const RecordPlace& to) {
  if (text == nullptr) return false;
  const std::optional<std::size_t> first = offset_in(rounds, *text, from);
  const std::optional<std::size_t> last = offset_in(rounds, *text, to);
  if (!first || !last || *last < *first) return false;
  blank(*text, *first, *last);
  return true;
}

// Takes in what a round said; true when another round follows: a blank asked for and made, or the bits
// left over to locate.
bool take_records(FileRounds& rounds, const std::string& file, const std::string& records) {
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
    } else if (kind == CHECK_DEFINITIONS) {
      rounds.checking_definitions = another = true;
    } else if (kind == DEFINITIONS_CHECKED) {
      rounds.checking_definitions = false;
      rounds.definitions_checked = another = true;
    } else if (kind == LEFTOVER_BITS) {
      rounds.locating_leftover_bits = another = true;
    } else if (kind == BLANK_CHARACTER) {
      const std::string path = reader.field();
      another = blank_character(rounds, text_of(rounds, file, path), reader.place());
    } else if (kind == BLANK_NESTED_EXPANSION) {
      const std::string path = reader.field();
      another = blank_nested_expansion(rounds, text_of(rounds, file, path), reader.place());
    } else if (kind == BLANK_EXPANSION) {
      const auto from = reader.place();
      another = blank_range(rounds, text_of(rounds, file, {}), from, reader.place());
    } else {
      reader.broken = true;
    }
  }
  return another && !reader.broken;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[1 << 14];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// Standard input is read once: every round reads it from memory.
void read_standard_input(FileRounds& rounds, const std::string& file) {
  if (file != "-") return;
  // The log's regions read the text again, from a copy.
  rounds.standard_input = read_all(check_options.format == Format::sarif ? sarif_standard_input() : STDIN_FILENO);
}

int wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  complain(shown_in_hex(input_file_name.value_or("")) + ": the check was killed by signal " +
           std::to_string(WTERMSIG(status)));
  return FILE_UNREADABLE;
}

// Runs one round in a child; its status, with what it said taken in, and whether another round follows.
int run_round(FileRounds& rounds, const std::string& file, int rule_fd, bool& goes_on) {
  int report[2];
  flush_stdout();
  if (::pipe2(report, O_CLOEXEC) != 0) {
    complain(std::string("cannot start a check: ") + std::strerror(errno));
    return FILE_UNREADABLE;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    rounds.report_fd = report[1];
    check_round(file, rule_fd, rounds);
  }
  ::close(report[1]);
  if (child < 0) {
    ::close(report[0]);
    complain(std::string("cannot start a check: ") + std::strerror(errno));
    return FILE_UNREADABLE;
  }
  const std::string records = read_all(report[0]);
  ::close(report[0]);
  const int status = wait_for(child);
  goes_on = take_records(rounds, file, records) && status == ROUND_GOES_ON;
  return status;
}

// What of the error's text the next round finds blank: the offending character, the whole expansion in
// progress, an expansion in a body checked with --all-definitions, or nothing, when no round can go on.
enum class Blanked { nothing, character, expansion, nested_expansion };

Blanked blanked_after(const FileRounds& rounds, const ErrorReport& error) {
  const bool in_expansion = error.expansion != nullptr;
  // The expansions that check every definition are no text of the FILE: what goes is in the body.
  if (rounds.checking_definitions) {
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

}  // namespace

bool ask_for_blank(const FileRounds& rounds, const ErrorReport& error) {
  const Blanked blanked = blanked_after(rounds, error);
  const std::uint64_t limit = check_options.max_errors;
  if (blanked == Blanked::nothing || (limit != 0 && rounds.errors + 1 >= limit)) return false;
  flush_stdout();
  if (standard_output_failed()) return false;
  const bool definition_file = error.expansion != nullptr && error.expansion->reading_definitions;
  const std::string path = definition_file ? error.expansion->path : std::string();
  if (blanked == Blanked::expansion)
    send(rounds, BLANK_EXPANSION, {place_field(error.expansion->opening), place_field(error.expansion->closing)});
  else
    send(rounds, blanked == Blanked::character ? BLANK_CHARACTER : BLANK_NESTED_EXPANSION,
         {path, place_field(error.at)});
  return true;
}

void tell_said(const FileRounds& rounds, const std::string& text) { send(rounds, SAID, {text}); }
void tell_definition_file(const FileRounds& rounds, const std::string& path) { send(rounds, DEFINITION_FILE, {path}); }
void tell_error(const FileRounds& rounds) { send(rounds, ERROR, {}); }
void tell_leftover_bits(const FileRounds& rounds) { send(rounds, LEFTOVER_BITS, {}); }
void tell_check_definitions(const FileRounds& rounds) { send(rounds, CHECK_DEFINITIONS, {}); }
void tell_definitions_checked(const FileRounds& rounds) { send(rounds, DEFINITIONS_CHECKED, {}); }

void check_file(const std::string& file, int rule_fd) {
  // The rule file is the parent's to undo.
  release_output_guard();
  FileRounds rounds;
  read_standard_input(rounds, file);
  for (;;) {
    bool goes_on = false;
    const int status = run_round(rounds, file, rule_fd, goes_on);
    if (goes_on) continue;
    // A round that asked for a blank that could not be made has reported its error all the same.
    const int failed = rounds.errors > 0 ? FILE_FAILED : FILE_CLEAN;
    finish_program(std::max(status == ROUND_GOES_ON ? FILE_FAILED : status, failed));
  }
}
