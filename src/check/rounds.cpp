// qvrlt-check's rounds over one FILE: after each error, the text it stands in is blanked in memory and the
// FILE is checked again in a fresh process, until a round ends without an error or cannot go on.
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "check.h"
#include "io/output_guard.h"
#include "io/program.h"
#include "io/standard_output.h"

namespace {

// qvrlt-check's records besides those of every checker's rounds.
constexpr char CHECK_DEFINITIONS = 'A';
constexpr char DEFINITIONS_CHECKED = 'F';

// What a record of qvrlt-check's own asks for: another round, always.
std::optional<bool> take_own_record(FileRounds& rounds, char kind) {
  if (kind == CHECK_DEFINITIONS) {
    rounds.checking_definitions = true;
  } else if (kind == DEFINITIONS_CHECKED) {
    rounds.checking_definitions = false;
    rounds.definitions_checked = true;
  } else {
    return std::nullopt;
  }
  return true;
}

// Standard input is read once: every round reads it from memory.
void read_standard_input(FileRounds& rounds, const std::string& file) {
  if (file != "-") return;
  // The log's regions read the text again, from a copy.
  rounds.standard_input =
      read_until(check_options.format == Format::sarif ? sarif_standard_input() : STDIN_FILENO, std::nullopt)
          .value_or("");
  rounds.source_text = &rounds.standard_input;
}

// Runs one round in a child; its status, with what it said taken in, and whether another round follows.
int run_round(FileRounds& rounds, const std::string& file, int rule_fd, bool& goes_on) {
  flush_stdout();
  const RoundEnd end = run_round(
      rounds, [&] { check_round(file, rule_fd, rounds); },
      [&rounds](char kind, RecordReader&) { return take_own_record(rounds, kind); });
  goes_on = end.goes_on;
  if (end.how == RoundEnd::How::not_started) {
    complain(std::string("cannot start a check: ") + std::strerror(end.error));
    return FILE_UNREADABLE;
  }
  if (WIFEXITED(end.status)) return WEXITSTATUS(end.status);
  complain(shown_in_hex(input_file_name.value_or("")) + ": the check was killed by signal " +
           std::to_string(WTERMSIG(end.status)));
  return FILE_UNREADABLE;
}

}  // namespace

bool ask_for_blank(const FileRounds& rounds, const ErrorReport& error) {
  // What further rounds print would be lost.
  flush_stdout();
  if (standard_output_failed()) return false;
  return ask_for_blank(rounds, error, rounds.checking_definitions);
}

void tell_check_definitions(const FileRounds& rounds) { send_record(rounds, CHECK_DEFINITIONS, {}); }
void tell_definitions_checked(const FileRounds& rounds) { send_record(rounds, DEFINITIONS_CHECKED, {}); }

void check_file(const std::string& file, int rule_fd) {
  // The rule file is the parent's to undo.
  release_output_guard();
  FileRounds rounds;
  rounds.source = file;
  rounds.max_errors = check_options.max_errors;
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
