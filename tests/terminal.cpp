// Drives the menu through a real pseudo-terminal, as a person would: every prompt must be visible
// before the program waits for the answer.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Terminal {
 public:
  explicit Terminal(const std::string& directory, const std::string& argument = "--interface")
      : Terminal(directory, std::vector<std::string>{QVRLT_BINARY, argument}) {}

  // Runs a whole command, the program first, with all three standard descriptors on the terminal.
  Terminal(const std::string& directory, std::vector<std::string> command) {
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) != 0) std::_Exit(127);
      std::vector<char*> argv;
      for (std::string& part : command) argv.push_back(part.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      std::_Exit(127);
    }
  }

  // Reads the screen until `text` shows up after everything seen so far, or a few seconds pass.
  bool wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (screen_.find(text, seen_) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd poll_fd{master_, POLLIN, 0};
      if (::poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) return false;
      screen_.append(buffer, static_cast<std::size_t>(got));
    }
    seen_ = screen_.find(text, seen_) + text.size();
    return true;
  }

  void type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  int wait_for_exit() {
    char buffer[4096];
    for (ssize_t got; (got = ::read(master_, buffer, sizeof buffer)) > 0;)
      screen_.append(buffer, static_cast<std::size_t>(got));
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& screen() const { return screen_; }

  ~Terminal() { ::close(master_); }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
  std::size_t seen_ = 0;
};

std::string make_directory() {
  char pattern[] = "/tmp/qvrlt-terminal-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return "";
  return pattern;
}

void remove_directory(const std::string& directory) {
  EXPECT_EQ(std::system(("rm -rf '" + directory + "'").c_str()), 0);
}

TEST(Terminal, WholeSessionAsAPersonTypesIt) {
  const std::string directory = make_directory();
  ASSERT_FALSE(directory.empty());
  std::ofstream(directory + "/a.qvrl") << "01000001\n";

  Terminal terminal(directory);
  ASSERT_TRUE(terminal.wait_for("Monitoring: OFF")) << terminal.screen();
  ASSERT_TRUE(terminal.wait_for("ENTER OPTION NUMBER: ")) << "prompt not shown before any input:\n"
                                                          << terminal.screen();
  terminal.type("1\n");
  ASSERT_TRUE(terminal.wait_for("(file you wish to translate): ")) << terminal.screen();
  terminal.type("a.qvrl\n");
  ASSERT_TRUE(terminal.wait_for("(Default - \"output.bin\"): ")) << terminal.screen();
  terminal.type("\n");
  ASSERT_TRUE(terminal.wait_for("Press ENTER to continue")) << terminal.screen();
  terminal.type("\n");
  ASSERT_TRUE(terminal.wait_for("ENTER OPTION NUMBER: ")) << terminal.screen();
  terminal.type("4\n");
  ASSERT_TRUE(terminal.wait_for("Monitoring: ON")) << terminal.screen();
  ASSERT_TRUE(terminal.wait_for("ENTER OPTION NUMBER: ")) << terminal.screen();
  terminal.type("7\n");
  ASSERT_TRUE(terminal.wait_for("Exiting interface.")) << terminal.screen();
  EXPECT_EQ(terminal.wait_for_exit(), 0) << terminal.screen();

  std::ifstream result(directory + "/output.bin", std::ios::binary);
  std::stringstream bytes;
  bytes << result.rdbuf();
  EXPECT_EQ(bytes.str(), "A");
  remove_directory(directory);
}

// A source whose translation's message shows `shown` on the terminal.
struct ShownSource {
  std::string source;
  std::string shown;
};

// Translates the source on a terminal: its message must show the escapes and the screen never `raw`.
void expect_shown_on_terminal(const ShownSource& example, char raw) {
  const std::string directory = make_directory();
  ASSERT_FALSE(directory.empty());
  std::ofstream(directory + "/e.qvrl", std::ios::binary) << example.source;
  Terminal terminal(directory, "e.qvrl");
  EXPECT_TRUE(terminal.wait_for(example.shown)) << terminal.screen();
  terminal.wait_for_exit();
  EXPECT_EQ(terminal.screen().find(raw), std::string::npos) << terminal.screen();
  remove_directory(directory);
}

// A source must not be able to retitle or clear the terminal through the names its messages echo.
TEST(Terminal, ControlCharactersInMessagesAreShownAsEscapes) {
  const ShownSource examples[] = {
      {"*x@\033]0;HACKED\007\033[2J*", "file: \"\\x1b]0;HACKED\\a\\x1b[2J\"."},
      {"0\r\n", "Unrecognized character: \"\\r\"."},
      {std::string("0\0", 2), "Unrecognized character: \"\\0\"."},
      {"*x@a\tb\177*", "file: \"ab\\x7f\"."},
  };
  for (const ShownSource& example : examples) expect_shown_on_terminal(example, '\033');
}

// Bytes at or above 0x80 are shown as they are only where they form printable UTF-8: a lone byte would
// show nothing, and a C1 control such as CSI would drive the terminal.
TEST(Terminal, BytesThatAreNoPrintableUtf8AreShownAsEscapes) {
  // clang-format off
  const ShownSource examples[] = {
      {"\xef\xbb\xbf" "01000001", "Unrecognized character: \"\\xef\"."},
      {"0\xc3\xa9", "Ln 1, col 2: Unrecognized character: \"\\xc3\"."},
      {"\x9b" "2J", "Unrecognized character: \"\\x9b\"."},
      {"*x@caf\xc3\xa9 \xc2\x9b" "2J\x9b" "2J\xc0\xaf\xed\xa0\x80\xef\xbb\xbf*",
       "file: \"caf\xc3\xa9\\xc2\\x9b" "2J\\x9b" "2J\\xc0\\xaf\\xed\\xa0\\x80\\xef\\xbb\\xbf\"."},
  };
  // clang-format on
  for (const ShownSource& example : examples) expect_shown_on_terminal(example, '\x9b');
  // A flag is a detail text too.
  const std::string directory = make_directory();
  // clang-format off
  Terminal terminal(directory, "-\xc2\x9b" "2J");
  EXPECT_TRUE(terminal.wait_for("Unrecognized flag: \"-\\xc2\\x9b" "2J\".")) << terminal.screen();
  // clang-format on
  EXPECT_EQ(terminal.wait_for_exit(), 100);
  remove_directory(directory);
}

// Escapes follow the descriptor a message is written to: standard error when the output is standard output.
TEST(Terminal, EscapesFollowTheDescriptorOfTheMessage) {
  const std::string directory = make_directory();
  ASSERT_FALSE(directory.empty());
  std::ofstream(directory + "/e.qvrl", std::ios::binary) << "0\x9b";
  {
    Terminal terminal(directory, {"/bin/sh", "-c", "exec \"$0\" e.qvrl -o /dev/stdout > out.bin", QVRLT_BINARY});
    EXPECT_TRUE(terminal.wait_for("Unrecognized character: \"\\x9b\".")) << terminal.screen();
    EXPECT_EQ(terminal.wait_for_exit(), 200);
  }
  {
    Terminal terminal(directory, {"/bin/sh", "-c", "exec \"$0\" e.qvrl -o /dev/stdout 2> errors.txt", QVRLT_BINARY});
    EXPECT_EQ(terminal.wait_for_exit(), 200);
    EXPECT_EQ(terminal.screen(), "");
  }
  std::ifstream errors(directory + "/errors.txt", std::ios::binary);
  std::stringstream text;
  text << errors.rdbuf();
  EXPECT_EQ(text.str(), "Ln 1, col 2: Unrecognized character: \"\x9b\".\t(Error Code: 200)\n");
  remove_directory(directory);
}

// A message that a full standard output passes on to standard error is escaped if that is a terminal.
TEST(Terminal, MessagesPassedOnToStandardErrorAreEscapedThere) {
  const std::string directory = make_directory();
  ASSERT_FALSE(directory.empty());
  std::ofstream(directory + "/esc.qvrl", std::ios::binary) << "01\033[31m";
  Terminal terminal(directory, {"/bin/sh", "-c", "exec \"$0\" esc.qvrl -o o.bin > /dev/full", QVRLT_BINARY});
  EXPECT_TRUE(terminal.wait_for("Ln 1, col 3: Unrecognized character: \"\\x1b\".\t(Error Code: 200)"))
      << terminal.screen();
  EXPECT_EQ(terminal.wait_for_exit(), 200);
  EXPECT_EQ(terminal.screen().find('\033'), std::string::npos) << terminal.screen();
  remove_directory(directory);
}

}  // namespace
