// Runs black-box cases against the program named at build time (qvrlt or qvrlt-dump).
#include "blackbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace qvrlt_test {

// Runs the program as a child process on the files a row describes, then compares its two output
// streams, its exit status and the files it leaves with what the row expects. `run_case` drives
// this: `make_entry` fills `work`, and `run_binary` runs there with its streams bound to files in
// the sibling `io`, so the streams are not taken for files left behind. The comparisons record
// failures without returning, so one run can show several differences and still reach
// `remove_tree`.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

namespace {

std::string show_byte(const std::string& text, std::size_t at) {
  if (at >= text.size()) return "(end)";
  const unsigned char c = static_cast<unsigned char>(text[at]);
  std::ostringstream out;
  out << "0x" << std::hex << static_cast<int>(c);
  if (c >= 0x20 && c < 0x7f) out << " '" << c << "'";
  return out.str();
}

// Names the first differing byte, with both sides and what precedes it, so a failure is readable.
void expect_same(const std::string& what, const std::string& expected, const std::string& actual) {
  if (expected == actual) return;
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  // At most 60 bytes of context, clamped at 0 because the index is unsigned: a difference at byte
  // 75 shows bytes 15 to 74, one at byte 10 shows bytes 0 to 9.
  const std::size_t from = at > 60 ? at - 60 : 0;
  ADD_FAILURE() << what << " differs at byte " << at << ": expected " << show_byte(expected, at) << ", got "
                << show_byte(actual, at) << "\n  context before: \"" << expected.substr(from, at - from)
                << "\"\n  expected (" << expected.size() << " bytes): \"" << expected.substr(0, 2000)
                << "\"\n  actual   (" << actual.size() << " bytes): \"" << actual.substr(0, 2000) << "\"";
}

}  // namespace

void make_entry(const std::string& root, const Entry& entry) {
  const std::string path = root + "/" + entry.name;
  switch (entry.kind) {
    case Kind::regular: write_file(path, entry.content); break;
    case Kind::directory: ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; break;
    // The target is stored as written, so a relative one resolves from the link's own directory. A
    // hard link instead needs its target's path under `root`, and the target must exist by then: a
    // row lists it before the link.
    case Kind::symlink: ASSERT_EQ(::symlink(entry.content.c_str(), path.c_str()), 0) << path; break;
    case Kind::hardlink: ASSERT_EQ(::link((root + "/" + entry.content).c_str(), path.c_str()), 0) << path; break;
  }
}

namespace {

std::set<std::string> list_directory(const std::string& path) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(d);
  }
  return names;
}

}  // namespace

void remove_tree(const std::string& path) {
  struct stat info {};
  // lstat, not stat: a symbolic link to a directory is itself unlinked, and what it points at is
  // left alone.
  if (::lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    for (const std::string& name : list_directory(path)) remove_tree(path + "/" + name);
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

namespace {

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

int run_binary(const Case& c, const std::string& work, const std::string& io) {
  const pid_t child = ::fork();
  if (child == 0) {
    // A child that cannot go on leaves through _Exit, so it neither flushes output buffered before
    // the fork a second time nor runs the parent's exit handlers.
    if (::chdir(work.c_str()) != 0) std::_Exit(127);
    const int in = ::open((io + "/stdin").c_str(), O_RDONLY);
    const int out = ::open((io + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((io + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Lowered once the streams are in place, and for the hard limit too, so that an unprivileged
    // program cannot raise it again. The descriptors opened above stay open across exec beside 0,
    // 1 and 2, so they use up part of the limit.
    if (c.max_open_files > 0) {
      const rlimit limit{static_cast<rlim_t>(c.max_open_files), static_cast<rlim_t>(c.max_open_files)};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<char*> argv;
    const char* chosen = std::getenv("QVRLT_TEST_BINARY");
    std::string program = chosen != nullptr ? chosen : QVRLT_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> args = c.args;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    std::_Exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit statuses end at 255, so numbers from 1000 up are free for signals: SIGSEGV, which is 11,
  // comes back as 1011.
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

std::string repeat(const std::string& text, std::size_t times) {
  std::string result;
  result.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

std::vector<const std::vector<Case>*>& case_tables() {
  // A local static is built on the first call, so tables can be registered from the initializers
  // of other files in whatever order those run.
  static std::vector<const std::vector<Case>*> tables;
  return tables;
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string name;
  // gtest takes only letters, digits and underscores here, and the names of a table must still
  // differ afterwards: "a-b" and "a b" would both become a_b.
  for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

namespace {

// The run's working directory, which has a new name each time, as rows write it: WORK_DIRECTORY.
std::string with_work_named(std::string text, const std::string& work) {
  for (std::size_t at = text.find(work); at != std::string::npos; at = text.find(work, at))
    text.replace(at, work.size(), WORK_DIRECTORY);
  return text;
}

}  // namespace

void run_case(const Case& c) {
  char pattern[] = "/tmp/qvrlt-case-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  const std::string work = root + "/work";
  const std::string io = root + "/io";
  ::mkdir(work.c_str(), 0755);
  ::mkdir(io.c_str(), 0755);
  for (const Entry& entry : c.files) make_entry(work, entry);
  write_file(io + "/stdin", c.input);

  const int status = run_binary(c, work, io);
  const std::string errors = read_file(io + "/stderr");
  // A build forced to a kernel this processor cannot run refuses to start: its cases are skipped, not passed.
  if (status == QVRLT_UNSUPPORTED_KERNEL_STATUS && errors.find("cannot run the kernel") != std::string::npos) {
    remove_tree(root);
    GTEST_SKIP() << errors;
  }

  expect_same("standard output", c.output, with_work_named(read_file(io + "/stdout"), work));
  expect_same("standard error", c.errors, with_work_named(errors, work));
  EXPECT_EQ(status, c.status) << "exit status (1000 + N: killed by signal N)";

  std::set<std::string> expected_names;
  std::set<std::string> changed;
  for (const Entry& entry : c.after) changed.insert(entry.name);
  for (const std::string& name : c.absent) changed.insert(name);
  for (const Entry& entry : c.files) {
    // Only names at the top count, since `list_directory` does not descend: for "d/x" a row needs
    // an entry for "d" as well, or "d" is reported as left behind.
    if (entry.name.find('/') == std::string::npos) expected_names.insert(entry.name);
    if (entry.kind == Kind::regular && !changed.count(entry.name))
      expect_same("file " + entry.name + " (should be unchanged)", entry.content, read_file(work + "/" + entry.name));
  }
  for (const Entry& entry : c.after) {
    if (entry.name.find('/') == std::string::npos) expected_names.insert(entry.name);
    // Asked before reading because `read_file` gives an empty string for a missing file, which
    // would match an entry expected to be empty.
    if (!exists(work + "/" + entry.name)) {
      ADD_FAILURE() << "file " << entry.name << " is missing afterwards";
      continue;
    }
    expect_same("file " + entry.name, entry.content, read_file(work + "/" + entry.name));
  }
  for (const std::string& name : c.absent) {
    EXPECT_FALSE(exists(work + "/" + name)) << name << " should not exist afterwards";
    expected_names.erase(name);
  }
  for (const std::string& name : list_directory(work))
    EXPECT_TRUE(expected_names.count(name)) << "unexpected file left behind: " << name;
  remove_tree(root);
}

}  // namespace qvrlt_test
