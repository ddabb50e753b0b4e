// Entry point of qvrlt-check: reads the options, then checks each FILE in a child process of its own, so
// that nothing of the translator's state passes from one FILE to the next.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "io/standard_output.h"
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
    "      --max-errors=N   stop checking a FILE after N errors (default 20; 0: no limit)\n"
    "      --all-definitions  check every definition of the files read, expanded or not\n"
    "      --format=FORMAT  gnu (file:line:column: lines on standard error, the default)\n"
    "                       or github (workflow commands on standard output)\n"
    "  -M                   print a Make rule: the output, then FILE and the definition files it reads\n"
    "  -MF FILE             write the rule to FILE instead (implies -M)\n"
    "  -MT TARGET           name the rule's target TARGET (implies -M; default: FILE's name\n"
    "                       without its directory and .qvrl, with .bin)\n"
    "  -h, --help           display this help and exit\n"
    "      --version        output version information and exit\n"
    "\n"
    "Exit status: 0 without errors, 1 if a FILE has an error (or a warning, with --werror),\n"
    "2 on bad usage or a FILE that cannot be read.\n";

std::string option_argument(int argc, char** argv, int& i, std::string_view option) {
  const std::string_view argument = argv[i];
  if (argument.size() > option.size()) return std::string(argument.substr(option.size()));
  if (i + 1 == argc) usage_error("option '" + std::string(option) + "' requires an argument");
  return argv[++i];
}

void set_format(std::string_view name) {
  if (name == "gnu")
    check_options.format = Format::gnu;
  else if (name == "github")
    check_options.format = Format::github;
  else
    usage_error("unknown format '" + std::string(name) + "' (use gnu or github)");
}

void set_max_errors(std::string_view count) {
  std::uint64_t value = 0;
  const auto read = std::from_chars(count.data(), count.data() + count.size(), value);
  if (count.empty() || read.ec != std::errc() || read.ptr != count.data() + count.size())
    usage_error("invalid error count '" + shown_in_hex(count) + "'");
  check_options.max_errors = value;
}

std::vector<std::string> read_arguments(int argc, char** argv) {
  std::vector<std::string> files;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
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
    } else if (argument == "--all-definitions") {
      check_options.all_definitions = true;
    } else if (argument.starts_with("--max-errors=")) {
      set_max_errors(argument.substr(13));
    } else if (argument.starts_with("--format=")) {
      set_format(argument.substr(9));
    } else if (argument == "--format") {
      if (i + 1 == argc) usage_error("option '--format' requires an argument");
      set_format(argv[++i]);
    } else if (argument == "-M") {
      check_options.make_rule = true;
    } else if (argument.starts_with("-MF")) {
      check_options.rule_file = option_argument(argc, argv, i, "-MF");
      check_options.make_rule = true;
    } else if (argument.starts_with("-MT")) {
      check_options.rule_target = option_argument(argc, argv, i, "-MT");
      check_options.make_rule = true;
    } else if (argument == "-h" || argument == "--help") {
      print(HELP);
      exit_program(0);
    } else if (argument == "--version") {
      print("qvrlt-check " QVRLT_VERSION "\n");
      exit_program(0);
    } else {
      usage_error("unrecognized option '" + shown_in_hex(argument) + "'");
    }
  }
  if (files.empty()) usage_error("no input files");
  return files;
}

int open_rule_file() {
  if (!check_options.rule_file) return STDOUT_FILENO;
  const int fd = ::open(check_options.rule_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    complain(shown_in_hex(*check_options.rule_file) + ": " + std::strerror(errno));
    std::_Exit(FILE_UNREADABLE);
  }
  return fd;
}

int check_in_child(const std::string& file, int rule_fd) {
  flush_stdout();
  const pid_t child = ::fork();
  if (child < 0) {
    complain(std::string("cannot start a check: ") + std::strerror(errno));
    return FILE_UNREADABLE;
  }
  if (child == 0) check_file(file, rule_fd);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  complain(shown_in_hex(file) + ": the check was killed by signal " + std::to_string(WTERMSIG(status)));
  return FILE_UNREADABLE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!keep_standard_descriptors_open()) std::_Exit(FILE_UNREADABLE);
  std::set_new_handler(fail_running_step);
  const std::vector<std::string> files = read_arguments(argc, argv);
  const int rule_fd = open_rule_file();
  int status = FILE_CLEAN;
  for (const std::string& file : files) status = std::max(status, check_in_child(file, rule_fd));
  if (rule_fd != STDOUT_FILENO && ::close(rule_fd) != 0) {
    complain(shown_in_hex(*check_options.rule_file) + ": " + std::strerror(errno));
    status = FILE_UNREADABLE;
  }
  std::_Exit(status);
}
