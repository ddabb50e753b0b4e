// Rounds of a translation that goes on after an error: each round a child with fresh run state, the error's
// text blanked in the overlay before the next, and what the rounds said so far shared by every round.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qvrlt.h"

// Errors a source gets before its rounds stop, unless its checker is told otherwise.
inline constexpr std::uint64_t MOST_ERRORS = 20;
// The status of a round that has reported an error and asked for its text to be blanked.
inline constexpr int ROUND_GOES_ON = 3;

// What the rounds of a source have said so far: each round starts with it, and tells the process that runs
// the rounds through `report_fd` what it adds.
struct Rounds {
  std::string source;                         // the name the source is read under: its blanks go to its overlay
  std::string* source_text = nullptr;         // or this text, for a source that has no file to read again
  std::unordered_set<std::string> said;       // diagnostics given, so that none is given twice
  std::vector<std::string> definition_files;  // in the order met
  std::uint64_t errors = 0;
  std::uint64_t max_errors = MOST_ERRORS;  // 0: no limit
  bool locating_leftover_bits = false;     // the last round, which locates the bits left over
  // Where the lines of each text blanked start, found once for the source.
  std::unordered_map<const std::string*, std::vector<std::size_t>> line_starts;
  int report_fd = -1;
};

// A round's records: a kind, then each field as its length, ":" and its bytes. The kinds T, D, E, C, X, N and
// L are the ones below; a unit gives its own records other letters.
void send_record(const Rounds& rounds, char kind, std::initializer_list<std::string_view> fields);

// Reads the fields of the records of a round, in the order sent.
struct RecordReader {
  std::string_view rest;
  bool broken = false;

  std::string field();
  std::optional<std::pair<std::int32_t, std::int32_t>> place();
};

void tell_said(const Rounds& rounds, const std::string& text);
void tell_definition_file(const Rounds& rounds, const std::string& path);
void tell_error(const Rounds& rounds);
// Asks for the blank of the error's text, unless that error leaves nothing to blank or the source reports no
// more errors; true when a round follows. `in_bodies`: the rounds expand every definition, so what goes is in
// the body, never in the source.
bool ask_for_blank(const Rounds& rounds, const ErrorReport& error, bool in_bodies = false);

// Bits left over stand at the first digit of the byte they begin, which a round of its own locates, on the
// per-character path: when that digit is in a body, at the expansion, with the digit's place besides.
// That round reads every body from its file, each expansion a search: with more expansions than this it would
// take minutes where the check takes a second, and the bits stand at the end.
inline constexpr std::uint64_t MOST_EXPANSIONS_LOCATED = 64;
// Asks for the round that locates them.
void tell_leftover_bits(const Rounds& rounds);
// In that round: the bits pushed when the expansion in progress began, and the last expansion in which a
// byte began, with the bit where it began.
struct ByteBeginnings {
  std::uint64_t bits_at_entry = 0;
  std::optional<Expansion> began_in;
  std::uint64_t last_began = 0;
};
void note_entry(ByteBeginnings& beginnings, std::uint64_t bits);
void note_leaving(ByteBeginnings& beginnings, const Expansion& expansion, std::uint64_t bits);
// The expansion in which the byte of the `left_over` bits began, if it began in one.
const Expansion* leftover_began_in(const ByteBeginnings& beginnings, std::uint64_t bits, unsigned left_over);

// What a unit makes of a record of its own: none for a kind it does not know, else whether it asks for a round.
using OwnRecord = std::function<std::optional<bool>(char kind, RecordReader& reader)>;

using RoundClock = std::chrono::steady_clock;
// What a round came to.
struct RoundEnd {
  enum class How { not_started, ended, out_of_time } how = How::not_started;
  int status = 0;        // as waitpid gives it, when it ended
  bool goes_on = false;  // it ended with ROUND_GOES_ON, and what it asked for was done
  int error = 0;         // errno, when it did not start
};
// Runs `round`, which must end the process, in a child, takes in what it told, and blanks what it asked for.
// Past `deadline` the child is killed, and dies with its parent too.
RoundEnd run_round(Rounds& rounds, const std::function<void()>& round, const OwnRecord& own,
                   std::optional<RoundClock::time_point> deadline = std::nullopt);

// What `fd` gives until its end; none when `deadline` passes first.
std::optional<std::string> read_until(int fd, std::optional<RoundClock::time_point> deadline);
