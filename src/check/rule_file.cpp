// The file -MF names: never one the check reads, and replaced only once every FILE is checked, so that a
// check that fails or is interrupted leaves what was there; and the rule each FILE writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "check.h"
#include "io/files.h"
#include "io/output_guard.h"
#include "io/standard_output.h"
#include "io/stream.h"
#include "labels/output_check.h"

namespace {

[[noreturn]] void cannot_write(const std::string& name, int error) { fail_on(shown_in_hex(name), error); }

// As qvrlt refuses an output that is its input or a file the input's expansions read.
void refuse_a_file_the_check_reads(const std::string& name, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    if (file == "-") continue;
    if (names_share_a_regular_file(file, name) || output_is_a_definition_file(file, name).value_or(false)) {
      fail_program("cannot write the rule to " + shown_in_hex(name) + ": the check of " + shown_in_hex(file) +
                   " reads it");
    }
  }
}

// The mode the rule file ends with: that of the file it replaces, or what a new file gets.
mode_t mode_for(const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A new file beside the one the name leads to, so that the rename stays on its file system.
RuleFile open_beside(const std::string& name) {
  RuleFile rule;
  rule.target = final_link_target(name);
  // A file this user may not write is not replaced either.
  if (::access(rule.target.c_str(), F_OK) == 0 && ::access(rule.target.c_str(), W_OK) != 0) cannot_write(name, errno);
  const std::size_t slash = rule.target.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : rule.target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? rule.target : rule.target.substr(slash + 1);
  std::string temporary = directory + "." + base + ".XXXXXX";
  const sigset_t before = hold_signals();
  rule.fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  const int error = errno;
  if (rule.fd >= 0) {
    rule.temporary = temporary;
    guard_output(rule.fd, rule.temporary, OutputPlan{});
  }
  release_signals(before);
  if (rule.fd < 0) cannot_write(name, error);
  if (::fchmod(rule.fd, mode_for(rule.target)) != 0) {
    undo_output();
    cannot_write(name, errno);
  }
  return rule;
}

std::string rule_targets_of(const std::string& source_shown) {
  if (check_options.rule_targets.empty()) {
    if (source_shown == "<stdin>") return DEFAULT_OUTPUT_NAME;
    std::string name = source_shown.substr(source_shown.rfind('/') + 1);
    if (name.ends_with(".qvrl")) name.resize(name.size() - 5);
    return make_escaped(name + ".bin");
  }
  std::string targets;
  for (const std::string& target : check_options.rule_targets) targets += (targets.empty() ? "" : " ") + target;
  return targets;
}

}  // namespace

RuleFile open_rule_file(const std::vector<std::string>& files) {
  if (!check_options.rule_file || *check_options.rule_file == "-") return {};
  const std::string& name = *check_options.rule_file;
  if (!names_a_file(name)) cannot_write(name, ENOENT);
  refuse_a_file_the_check_reads(name, files);
  const OutputPlan plan = plan_output(name);
  if (plan.is_special) {
    // A FIFO or a device has nothing to replace: it is written as it is.
    RuleFile rule;
    rule.fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (rule.fd < 0) cannot_write(name, errno);
    return rule;
  }
  // The regular file our standard output appends to, as /dev/stdout names it.
  if (plan.is_standard_output) return {};
  install_signal_handlers();
  return open_beside(name);
}

int close_rule_file(RuleFile& rule, int status) {
  if (rule.fd == STDOUT_FILENO) return status;
  const std::string& name = *check_options.rule_file;
  if (status >= FILE_UNREADABLE) {
    undo_output();
    ::close(rule.fd);
    return status;
  }
  if (::close(rule.fd) != 0) {
    const int error = errno;
    undo_output();
    complain(shown_in_hex(name) + ": " + std::strerror(error));
    return FILE_UNREADABLE;
  }
  output_closed();
  if (rule.temporary.empty()) return status;
  const sigset_t before = hold_signals();
  const bool renamed = ::rename(rule.temporary.c_str(), rule.target.c_str()) == 0;
  const int error = errno;
  if (renamed) release_output_guard();
  release_signals(before);
  if (renamed) return status;
  undo_output();
  complain(shown_in_hex(name) + ": " + std::strerror(error));
  return FILE_UNREADABLE;
}

bool names_the_source(const std::string& source_shown, const std::string& path) {
  if (path.empty()) return true;
  if (source_shown == "<stdin>") return false;
  struct stat source {};
  struct stat other {};
  return ::stat(input_file_name->c_str(), &source) == 0 && ::stat(path.c_str(), &other) == 0 &&
         source.st_dev == other.st_dev && source.st_ino == other.st_ino;
}

void write_rule(const std::string& source_shown, const std::vector<std::string>& definition_files, int rule_out) {
  if (!check_options.make_rule) return;
  std::string rule = rule_targets_of(source_shown);
  rule += ':';
  // Words after the target, as Make reads them.
  const auto add = [&rule](const std::string& name) {
    rule += ' ';
    rule += make_escaped(name);
  };
  if (source_shown != "<stdin>") add(*input_file_name);
  for (const std::string& path : definition_files) add(path);
  rule += '\n';
  // Without a rule of its own, a definition file that was deleted or renamed would stop make.
  if (check_options.phony_rules)
    for (const std::string& path : definition_files)
      if (!names_the_source(source_shown, path)) rule += make_escaped(path) + ":\n";
  if (rule_out == STDOUT_FILENO) {
    print(rule);
    return;
  }
  OutStream out = out_stream_on(rule_out, rule.size());
  write_bytes(out, rule.data(), rule.size());
  if (!flush_out_stream(out)) fail_on("cannot write the rule for " + shown_in_hex(source_shown), out.error);
}
