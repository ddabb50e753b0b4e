// The output's cleanup guard: undoes a failed run's output on errors and signals, harming nothing else.
#include "io/output_guard.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "io/files.h"

namespace {

// Read by the signal handler, so set only as whole words; the path's text is kept alive below.
volatile int output_to_empty = -1;
const char* volatile output_to_remove = nullptr;
std::string removable_path;
// The file the path named when it was guarded: another file moved in under that name since is not ours.
volatile dev_t removable_device = 0;
volatile ino_t removable_inode = 0;

// A file reached through a link goes only when this run created it: removing it then restores what was.
std::string created_link_target(const std::string& name) {
  char resolved[PATH_MAX];
  return ::realpath(name.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool still_names_the_output(const char* path) {
  struct stat now {};
  return ::lstat(path, &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == removable_device &&
         now.st_ino == removable_inode;
}

void undo_and_die(int signal_number) {
  undo_output();
  // The handler stays installed until here, so a second signal waits instead of killing the process
  // before the output is gone; now the first one ends it as it would have without the handler.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  sigset_t only_this;
  sigemptyset(&only_this);
  sigaddset(&only_this, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
  ::raise(signal_number);
}

constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

sigset_t before_completion;
bool completion_holds_signals = false;

}  // namespace

OutputPlan plan_output(const std::string& name) {
  OutputPlan plan;
  struct stat info {};
  plan.named_a_link = ::lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  plan.existed = ::stat(name.c_str(), &info) == 0;
  plan.is_special = plan.existed && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
  struct stat standard_output {};
  plan.is_standard_output =
      plan.existed && ::fstat(STDOUT_FILENO, &standard_output) == 0 && same_file(info, standard_output);
  return plan;
}

void guard_output(int fd, const std::string& name, const OutputPlan& plan) {
  release_output_guard();
  struct stat info {};
  if (plan.is_standard_output || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (!plan.named_a_link)
    removable_path = name;
  else if (!plan.existed)
    removable_path = created_link_target(name);
  else
    removable_path.clear();
  removable_device = info.st_dev;
  removable_inode = info.st_ino;
  output_to_empty = fd;
  if (!removable_path.empty()) output_to_remove = removable_path.c_str();
}

void release_output_guard() {
  output_to_remove = nullptr;
  output_to_empty = -1;
}

void complete_output() {
  if (!completion_holds_signals) {
    sigset_t completion_signals;
    sigemptyset(&completion_signals);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&completion_signals, signal_number);
    ::sigprocmask(SIG_BLOCK, &completion_signals, &before_completion);
    completion_holds_signals = true;
  }
  release_output_guard();
}

void let_signals_in() {
  if (!completion_holds_signals) return;
  completion_holds_signals = false;
  ::sigprocmask(SIG_SETMASK, &before_completion, nullptr);
}

void empty_output_through(int fd) {
  if (output_to_empty >= 0) output_to_empty = fd;
}

void output_closed() { output_to_empty = -1; }

void undo_output() {
  // Emptied first, so another name of the file keeps no partial bytes, and so that a file whose
  // directory forbids removing it is at least left empty.
  const int fd = output_to_empty;
  if (fd >= 0) {
    [[maybe_unused]] const int emptied = ::ftruncate(fd, 0);
  }
  const char* path = output_to_remove;
  if (path != nullptr && still_names_the_output(path)) ::unlink(path);
  release_output_guard();
}

sigset_t hold_signals() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : HANDLED_SIGNALS) sigaddset(&held, signal_number);
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &held, &before);
  return before;
}

void release_signals(const sigset_t& before) { ::sigprocmask(SIG_SETMASK, &before, nullptr); }

void install_signal_handlers() {
  // A write past the file-size limit must fail as a write, so the error path can clean up.
  ::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = undo_and_die;
  sigemptyset(&action.sa_mask);
  for (int signal_number : HANDLED_SIGNALS) sigaddset(&action.sa_mask, signal_number);
  for (int signal_number : HANDLED_SIGNALS) {
    // A signal the caller ignores (nohup, a shell's trap '') stays ignored.
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
}
