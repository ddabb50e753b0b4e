// Entry point of qvrlt-check: reads the options, then checks each FILE in a child process of its own, so
// that nothing of the translator's state passes from one FILE to the next.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "io/program.h"
#include "io/standard_output.h"
#include "listing.h"
#include "qvrlt.h"

namespace {

constexpr std::string_view HELP =
    "Usage: qvrlt-check [OPTION]... FILE...\n"
    "Check Quorvel sources, and the label definition files their expansions read, as qvrlt\n"
    "translates them, without writing any output. With FILE -, read standard input.\n"
    "\n"
    "  -q, --quiet          print no summary line per FILE\n"
    "      --werror         make warnings fail the check\n"
    "      --unused         warn of definitions in a FILE that nothing in it expands\n"
    "      --listing        print each line of FILE after the output offset and the bytes\n"
    "                       it completes, in place of the summary line\n"
    "      --max-errors=N   stop checking a FILE after N errors (default 20; 0: no limit)\n"
    "      --all-definitions  check every definition of the files read, expanded or not\n"
    "      --format=FORMAT  gnu (file:line:column: lines on standard error, the default)\n"
    "                       github (workflow commands on standard output), or sarif (one\n"
    "                       SARIF 2.1.0 log of all FILEs on standard output)\n"
    "  -M                   print a Make rule: the output, then FILE and the definition files it reads\n"
    "  -MF FILE             write the rule to FILE instead, - for standard output (implies -M)\n"
    "  -MT TARGET           add TARGET, as written, to the rule's targets (implies -M; default:\n"
    "                       FILE's name without its directory and .qvrl, with .bin)\n"
    "  -MQ TARGET           the same with TARGET in Make's escapes\n"
    "  -MP                  add an empty rule for each definition file, so that make does not stop\n"
    "                       when one is deleted or renamed\n"
    "  -h, --help           display this help and exit\n"
    "      --version        output version information and exit\n"
    "\n"
    "Exit status: 0 without errors, 1 if a FILE has an error (or a warning, with --werror),\n"
    "2 on bad usage or a FILE that cannot be read.\n";

// Accepts both spellings: "-MFdeps.d" yields "deps.d" and leaves `i` alone, while "-MF" followed
// by "deps.d" yields the next argument and moves `i` past it, so the caller's loop does not read
// it again as a FILE. The caller must have matched `option` as a prefix of argv[i], since only the
// lengths are compared here. The next argument is taken whatever it looks like, which lets "-MF -"
// work.
std::string option_argument(int argc, char** argv, int& i, std::string_view option) {
  const std::string_view argument = argv[i];
  if (argument.size() > option.size()) return std::string(argument.substr(option.size()));
  if (i + 1 == argc) fail_usage("option '" + std::string(option) + "' requires an argument");
  return argv[++i];
}

// Names match exactly, case included. When the option is repeated, the last one counts.
void set_format(std::string_view name) {
  if (name == "gnu")
    check_options.format = Format::gnu;
  else if (name == "github")
    check_options.format = Format::github;
  else if (name == "sarif")
    check_options.format = Format::sarif;
  else
    fail_usage("unknown format '" + std::string(name) + "' (use gnu, github or sarif)");
}

// std::from_chars skips no blanks and takes no sign for an unsigned type, so " 5", "+5" and "-1"
// are refused, and a number beyond 64 bits comes back as an error. The end pointer is compared as
// well because "20x" reads as 20 and stops at the "x" without an error.
void set_max_errors(std::string_view count) {
  std::uint64_t value = 0;
  const auto read = std::from_chars(count.data(), count.data() + count.size(), value);
  if (count.empty() || read.ec != std::errc() || read.ptr != count.data() + count.size())
    fail_usage("invalid error count '" + shown_in_hex(count) + "'");
  check_options.max_errors = value;
}

// Fills `check_options` from left to right and returns the FILEs in the order given. Conflicts
// between options are looked at after the loop, because the options may come in any order.
std::vector<std::string> read_arguments(int argc, char** argv) {
  std::vector<std::string> files;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // A lone "-" is a FILE, as is anything after "--", so a file named "-q" can be checked with
    // "-- -q".
    if (options_ended || argument == "-" || !argument.starts_with('-')) {
      files.emplace_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "-q" || argument == "--quiet") {
      check_options.quiet = true;
    } else if (argument == "--werror") {
      check_options.werror = true;
    } else if (argument == "--unused") {
      check_options.unused = true;
    } else if (argument == "--listing") {
      check_options.listing = true;
    } else if (argument == "--all-definitions") {
      check_options.all_definitions = true;
    } else if (argument.starts_with("--max-errors=")) {
      // 13 is the length of "--max-errors=". With nothing after the "=", the empty count is
      // refused.
      set_max_errors(argument.substr(13));
    } else if (argument.starts_with("--format=")) {
      set_format(argument.substr(9));
    } else if (argument == "--format") {
      if (i + 1 == argc) fail_usage("option '--format' requires an argument");
      set_format(argv[++i]);
    } else if (argument == "-M") {
      // Compared whole, so that -MF, -MT, -MQ and -MP reach their own branches below.
      check_options.make_rule = true;
    } else if (argument.starts_with("-MF")) {
      check_options.rule_file = option_argument(argc, argv, i, "-MF");
      check_options.make_rule = true;
    } else if (argument == "-MP") {
      // Unlike its neighbours, -MP does not ask for a rule by itself: `make_rule` stays as it was.
      check_options.phony_rules = true;
    } else if (argument.starts_with("-MT")) {
      check_options.rule_targets.push_back(option_argument(argc, argv, i, "-MT"));
      check_options.make_rule = true;
    } else if (argument.starts_with("-MQ")) {
      // Escaped here because -MT and -MQ targets share one list, in command-line order, and could
      // not be told apart later.
      check_options.rule_targets.push_back(make_escaped(option_argument(argc, argv, i, "-MQ")));
      check_options.make_rule = true;
    } else if (argument == "-h" || argument == "--help") {
      show_and_exit(HELP);
    } else if (argument == "--version") {
      show_and_exit("qvrlt-check " QVRLT_VERSION "\n");
    } else {
      fail_usage("unrecognized option '" + shown_in_hex(argument) + "'");
    }
  }
  if (files.empty()) fail_usage("no input files");
  // The rule goes to standard output with -M alone or with "-MF -". The test for a missing
  // `rule_file` comes first, so the optional is read only when it has a value.
  const bool rule_on_stdout = check_options.make_rule && (!check_options.rule_file || *check_options.rule_file == "-");
  if (check_options.listing && rule_on_stdout)
    fail_usage("--listing and -M both write to standard output: give the rule a file with -MF");
  // The log holds standard output.
  if (check_options.format == Format::sarif && rule_on_stdout)
    fail_usage("--format=sarif writes its log to standard output: give the rule a file with -MF");
  if (check_options.format == Format::sarif && check_options.listing)
    fail_usage("--listing and --format=sarif both write to standard output");
  return files;
}

// Runs one check in a forked child and turns its end into a FILE status. A failed fork or a child
// killed by a signal counts as FILE_UNREADABLE, and the caller goes on to the next FILE.
int check_in_child(const std::string& file, int rule_fd) {
  // Output still buffered at the fork would be copied into the child and could be printed twice.
  flush_stdout();
  sarif_before_fork();
  const pid_t child = ::fork();
  if (child < 0) {
    complain(std::string("cannot start a check: ") + std::strerror(errno));
    sarif_after_fork();
    return FILE_UNREADABLE;
  }
  if (child == 0) {
    sarif_in_child();
    // Does not return, so the child cannot fall through into the parent's code below or into
    // main's loop over the FILEs.
    check_file(file, rule_fd);
  }
  // Comes before the wait because it takes the child's results while the child runs; waitpid then
  // collects the exit status.
  sarif_after_fork();
  int status = 0;
  // A signal handled by the parent can interrupt the wait, which is then simply repeated.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  complain(shown_in_hex(file) + ": the check was killed by signal " + std::to_string(WTERMSIG(status)));
  return FILE_UNREADABLE;
}

}  // namespace

int main(int argc, char** argv) {
  start_program({"qvrlt-check", FILE_UNREADABLE, FILE_UNREADABLE, ClosedOutput::fails, false, nullptr, nullptr});
  const std::vector<std::string> files = read_arguments(argc, argv);
  // Opened once, before the first fork, so that the children inherit the same descriptor and their
  // rules follow one another in one file.
  RuleFile rule = open_rule_file(files);
  int status = FILE_CLEAN;
  for (const std::string& file : files) {
    // Compares addresses rather than names, so a FILE given twice still counts as the first only
    // once.
    if (check_options.listing && files.size() > 1) print_listing_header(file, &file == &files.front());
    // A FILE that fails does not end the loop, and the worst status is kept: FILEs ending with 0,
    // 2 and 1 give 2.
    status = std::max(status, check_in_child(file, rule.fd));
  }
  // Waits for the last child, since the children write to this descriptor. It may raise the status
  // to 2, so the log below must be given the value it returns.
  status = close_rule_file(rule, status);
  // std::_Exit runs no exit handlers or static destructors and need not flush stdio. With sarif
  // the parent still has the log to write, so it ends through finish_program instead.
  if (check_options.format != Format::sarif) std::_Exit(status);
  write_sarif_log(files, status);
  finish_program(status);
}
