// In-process checks of the run-support functions and the kernels, where they have logic of their own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "check/check.h"
#include "io/escape.h"
#include "io/overlay.h"
#include "kernels/kernels.h"
#include "labels/memory.h"
#include "notation.h"
#include "qvrlt.h"

namespace {

TEST(OutputName, ExtensionFollowsTheProcessAtTheTimeOfTheCall) {
  // clang-format off
  const struct {
    std::int32_t process;
    const char* name;
    const char* expected;
  } rows[] = {
      {0, "out", "out.bin"},   {1, "out", "out.qvrl"}, {2, "out", "out.bin"},  {3, "out", "out.bin"},
      {0, "a.b", "a.b"},       {1, "a.b", "a.b"},      {1, "./out", "./out"},  {0, "", ".bin"},
      {1, "", ".qvrl"},        {0, "dir.d/x", "dir.d/x"},
      // Devices, existing or not, keep their names; only "/dev/" at the start counts.
      {0, "/dev/null", "/dev/null"}, {1, "/dev/stdout", "/dev/stdout"}, {0, "/dev/no-such", "/dev/no-such"},
      {0, "/tmp", "/tmp.bin"},  {1, "dev/null", "dev/null.qvrl"},       {0, "/dev", "/dev.bin"},
  };
  // clang-format on
  for (const auto& row : rows) {
    process = row.process;
    EXPECT_EQ(set_output_file_name(row.name), 0);
    EXPECT_EQ(output_file_name, row.expected) << row.name << " with process " << row.process;
  }
  process = 0;
}

TEST(ShownText, ShowsWhatCouldDriveItAsEscapesAndPrintableUtf8AsItIs) {
  using namespace std::string_literals;
  // clang-format off
  const struct {
    std::string text;
    std::string shown;
  } rows[] = {
      {"plain ascii", "plain ascii"},
      {"\r\n\0\x1b\x7f"s, "\\r\\n\\0\\x1b\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // C1 controls, raw and as UTF-8, and the byte order mark.
      {"\x9b" "2J", "\\x9b" "2J"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b" "2J"},
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
      {"\xef\xbb\xbf" "a", "\\xef\\xbb\\xbf" "a"},
      // Not UTF-8: a lone lead or continuation byte, a cut sequence, overlong forms, surrogates, past U+10FFFF.
      {"\xc3", "\\xc3"},
      {"\x80" "x", "\\x80" "x"},
      {"\xe2\x82", "\\xe2\\x82"},
      {"\xe2\x82" "a", "\\xe2\\x82" "a"},
      {"\xc0\xaf\xc1\xbf", "\\xc0\\xaf\\xc1\\xbf"},
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},
      {"\xed\xa0\x80\xed\xbf\xbf", "\\xed\\xa0\\x80\\xed\\xbf\\xbf"},
      {"\xed\x9f\xbf", "\xed\x9f\xbf"},
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"\xf4\x90\x80\x80\xf5\xff", "\\xf4\\x90\\x80\\x80\\xf5\\xff"},
      // A valid sequence right after an invalid byte is still shown as it is.
      {"\xff\xc3\xa9", "\\xff\xc3\xa9"},
  };
  // clang-format on
  for (const auto& row : rows) EXPECT_EQ(shown_on_terminal(row.text), row.shown) << row.text;
}

std::string github_message(std::string_view text) { return github_escaped(text, false); }
std::string github_property(std::string_view text) { return github_escaped(text, true); }
std::string dump_ascii_column(std::string_view text) {
  std::string column;
  for (const char c : text) column += DUMP_ASCII[static_cast<unsigned char>(c)];
  return column;
}

// The other forms; the terminal's is the table above.
TEST(Escape, EachReaderGetsItsForm) {
  using namespace std::string_literals;
  // clang-format off
  const struct {
    const char* form;
    std::string (*escape)(std::string_view);
    std::string text;
    std::string expected;
  } rows[] = {
      // Tools: every escape as \xHH, printable UTF-8 kept, C1 controls and broken UTF-8 escaped.
      {"tools", shown_in_hex, "e\x1b[31mred\r\n\0\t"s, "e\\x1b[31mred\\x0d\\x0a\\x00\\x09"},
      {"tools", shown_in_hex, "caf\xc3\xa9 \xc2\x9b\xc3", "caf\xc3\xa9 \\xc2\\x9b\\xc3"},
      // Dump ASCII: printable ASCII alone, so a line feed cannot end the comment that holds the name.
      {"dump name", shown_name, "a\\b\nc\x7f\xc3\xa9\x01", "a\\\\b\\nc\\x7f\\xc3\\xa9\\x01"},
      {"dump column", dump_ascii_column, "a \n\x7f~\xff", "a ..~."},
      // Shell word: quoted only when needed, a quote closed, escaped and reopened.
      {"shell", shell_word, "dir/a-b_c.bin", "dir/a-b_c.bin"},
      {"shell", shell_word, "", "''"},
      {"shell", shell_word, "it's $HOME", "'it'\\''s $HOME'"},
      {"shell", shell_word, "a\nb", "$'a\\nb'"},
      {"shell", shell_word, "back\\slash", "'back\\slash'"},
      {"shell", shell_word, "b\\s'\t\xff", "$'b\\\\s\\'\\t\\xff'"},
      // Make: bytes kept, "$" doubled, a blank or "#" after a backslash.
      {"make", make_escaped, "a b#c$d\x1b", "a\\ b\\#c$$d\x1b"},
      // GitHub: "%" and line ends in a message; ":" and "," too in a property.
      {"github message", github_message, "50% a:b,c\r\n", "50%25 a:b,c%0D%0A"},
      {"github property", github_property, "50% a:b,c\r\n", "50%25 a%3Ab%2Cc%0D%0A"},
  };
  // clang-format on
  for (const auto& row : rows) EXPECT_EQ(row.escape(row.text), row.expected) << row.form << ": " << row.text;
}

TEST(StandardOutput, NamedThroughItsLinks) {
  char pattern[] = "/tmp/qvrlt-unit-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  ASSERT_EQ(::symlink("/dev/stdout", (dir + "/so").c_str()), 0);
  ASSERT_EQ(::symlink("so", (dir + "/so2").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir + "/null").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/fd", (dir + "/fds").c_str()), 0);
  const std::vector<std::string> standard_output = {
      "/dev/stdout", "/proc/self/fd/1", "/dev/fd/1",   "/proc/self/fd/../fd/1", "/proc/thread-self/fd/1",
      dir + "/so",   dir + "/so2",      dir + "/fds/1"};
  for (const std::string& name : standard_output) EXPECT_TRUE(names_descriptor_one(name)) << name;
  const std::vector<std::string> others = {
      "/dev/null",  "/dev/stderr", "/proc/self/fd/2", "/proc/1/fd/1",
      "/dev/fd/11", dir + "/null", dir + "/missing",  std::string("/dev/stdout\0", 12)};
  for (const std::string& name : others) EXPECT_FALSE(names_descriptor_one(name)) << name;
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// throw_error writes to standard output; the death-test child sends that to the captured error stream.
void fail_with(std::int32_t code, const char* detail) {
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  line = 3;
  column = 5;
  throw_error(code, detail);
}

TEST(ThrowError, UnknownCodeShowsPositionAndDetail) {
  EXPECT_EXIT(fail_with(999, "odd"), testing::ExitedWithCode(999 & 0xFF),
              testing::Eq("Ln 3, col 5: [UNKNOWN ERROR CODE] - MSG: \"odd\".\t(Error Code: 999)\n"));
}

TEST(ThrowError, CodeWithoutMessagePrintsOnlyTheCodeLine) {
  EXPECT_EXIT(fail_with(300, "hidden"), testing::ExitedWithCode(300 & 0xFF), testing::Eq("\t(Error Code: 300)\n"));
}

TEST(ThrowError, PositionAndDetailFilledIn) {
  EXPECT_EXIT(fail_with(200, "x"), testing::ExitedWithCode(200),
              testing::Eq("Ln 3, col 5: Unrecognized character: \"x\".\t(Error Code: 200)\n"));
  EXPECT_EXIT(fail_with(402, "in"), testing::ExitedWithCode(146),
              testing::Eq("Could not open input file: \"in\".\t(Error Code: 402)\n"));
}

// Each code's message as qvrlt printed it before its table held placements and bare texts.
TEST(ErrorTable, ComposesEveryMessageAsQvrltPrintsIt) {
  // clang-format off
  const struct {
    std::int32_t code;
    const char* message;
  } rows[] = {
      {100, "Unrecognized flag: \"%s\"."},
      {101, "No argument passed for the flag: \"%s\"."},
      {102, "No file was input. Please pass a quorvel file."},
      {200, "Ln %d, col %d: Unrecognized character: \"%s\"."},
      {300, ""},
      {301, "Ln %d, col %d: Cannot use label expansion inside of label definition."},
      {302, "Ln %d, col %d: Cannot define labels inside of label definitions."},
      {303, "Ln %d, col %d: Unclosed label expansion."},
      {304, "Ln %d, col %d: No '@' character was found to specify label definition location."},
      {305, "Ln %d, col %d: Could not open label definition location file: \"%s\"."},
      {306, "Ln %d, col %d: Could not find label definition in file: \"%s\"."},
      {307, "Ln %d, col %d: Unclosed label found in file: \"%s\"."},
      {308, "Ln %d, col %d: Unclosed label definition found in file: \"%s\"."},
      {400, "Unsuccessful execution of the process: \"%s\"."},
      {401, "Could not open output file: \"%s\"."},
      {402, "Could not open input file: \"%s\"."},
      {999, "Ln %d, col %d: [UNKNOWN ERROR CODE] - MSG: \"%s\"."},
  };
  // clang-format on
  for (const auto& row : rows) EXPECT_EQ(error_message(row.code), row.message) << "code " << row.code;
  // Only the missing definition points the user elsewhere than qvrlt's message does.
  for (const auto& row : rows) {
    const ErrorEntry& entry = error_entry(row.code);
    EXPECT_EQ(entry.in_message == entry.in_diagnostic, row.code != 306) << "code " << row.code;
  }
}

// A consumer that returns does not keep the program alive: the error path ends it with the status given.
TEST(ThrowError, EndsTheProgramWhatEverTheConsumerDoes) {
  const auto consume = [](void* context, const ErrorReport& report) {
    *static_cast<std::int32_t*>(context) = report.code;
    return 42;
  };
  const auto fail_into_consumer = [consume] {
    std::int32_t seen = 0;
    const TranslationEvents events{.context = &seen, .error = consume};
    run_support.events = &events;
    throw_error(305, "defs.qvrl");
  };
  EXPECT_EXIT(fail_into_consumer(), testing::ExitedWithCode(42), testing::Eq(""));
}

// What a consumer of byte and expansion events is told, in order, one line an event.
std::string& told(void* context) { return *static_cast<std::string*>(context); }

std::string place(const SavedPosition& at) { return std::to_string(at.line) + ":" + std::to_string(at.column); }

void tell_byte(void* context, unsigned char byte, const SavedPosition& first, const SavedPosition& last) {
  told(context) += "byte " + std::to_string(byte) + " " + place(first) + "-" + place(last) + "\n";
}

void tell_bit(void* context, const SavedPosition& at) {
  told(context) += "bit " + place(at) + " " + std::to_string(packer_state().position) + "\n";
}

void tell_entered(void* context, const Expansion& expansion) {
  told(context) += "enter " + expansion.name + "@" + expansion.path + " " + place(expansion.opening) + "\n";
}

void tell_left(void* context, const Expansion& expansion, const SavedPosition& closing) {
  told(context) += "leave " + expansion.name + " " + place(closing) + "\n";
}

// Translates `source` into nothing with `events`, their context set, and prints what they told on standard error.
[[noreturn]] void translate_telling(const std::string& source, TranslationEvents events) {
  char pattern[] = "/tmp/qvrlt-unit-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::_Exit(1);
  const std::string name = std::string(pattern) + "/s.qvrl";
  if (std::FILE* file = std::fopen(name.c_str(), "w"); file != nullptr) {
    std::fputs(source.c_str(), file);
    std::fclose(file);
  }
  set_input_file_name(name);
  InStream in;
  OutStream out;
  if (!open_in_stream(in, name, 64) || !open_out_stream(out, "/dev/null")) std::_Exit(1);
  ifile = std::move(in);
  ofile = std::move(out);
  std::string text;
  events.context = &text;
  const std::int32_t status = translate_open_files(&events);
  ::unlink(name.c_str());
  ::rmdir(pattern);
  std::fputs(text.c_str(), stderr);
  std::_Exit(status);
}

// Every byte is told with the places of its first and last digit, also the ones the kernels would pack,
// and a byte that ends in a body is told with its last digit's place in the definition's file.
TEST(TranslationEvents, TellBytesWithTheirDigitsAndTheExpansionsAround) {
  const TranslationEvents events{
      .expansion_entered = tell_entered, .expansion_left = tell_left, .byte_written = tell_byte};
  EXPECT_EXIT(translate_telling("0100 -c\n0001\n#x# 0000*b@*\n11110000\n(b) 0 1 1 1;\n", events),
              testing::ExitedWithCode(0),
              testing::Eq("byte 65 1:1-2:4\n"
                          "enter b@ 3:9\n"
                          "byte 7 3:5-5:11\n"
                          "leave b 3:12\n"
                          "byte 240 4:1-4:8\n"));
}

// Bit events alone keep the kernels away too; each digit is told with its place, after the byte it completes.
TEST(TranslationEvents, TellEachBitAfterItsByte) {
  const TranslationEvents events{.byte_written = tell_byte, .bit_packed = tell_bit};
  const TranslationEvents bits_alone{.bit_packed = tell_bit};
  const std::string bits = "bit 1:1 1\nbit 1:2 2\nbit 1:3 3\nbit 1:4 4\nbit 1:5 5\nbit 1:6 6\nbit 1:7 7\n";
  const std::string source = "0100000 1*b@*\n(b) 1;";
  EXPECT_EXIT(translate_telling(source, events), testing::ExitedWithCode(0),
              testing::Eq(bits + "byte 65 1:1-1:9\nbit 1:9 0\nbit 2:5 1\n"));
  EXPECT_EXIT(translate_telling(source, bits_alone), testing::ExitedWithCode(0),
              testing::Eq(bits + "bit 1:9 0\nbit 2:5 1\n"));
}

// The notation's characters as they are written down, which the tables and the kernels must agree with.
bool is_plain_character(unsigned char c) {
  return c == DIGIT_ZERO || c == DIGIT_ONE || c == LINE_FEED || BLANKS.find(static_cast<char>(c)) != BLANKS.npos;
}

bool is_opener(unsigned char c) { return OPENERS.find(static_cast<char>(c)) != OPENERS.npos; }

TEST(Kernels, EveryKernelOfTheTableMeetsTheTests) {
  std::set<std::string> tested;
  std::istringstream words(QVRLT_TESTED_KERNELS);
  for (std::string word; words >> word;) tested.insert(word);
  std::set<std::string> defined;
  for (const Kernel& kernel : all_kernels()) defined.insert(std::string(kernel.name));
  EXPECT_EQ(tested, defined) << "tests/CMakeLists.txt builds one program per kernel of the table";
}

// What a kernel made of one buffer.
struct KernelRun {
  Scan packed;
  Scan counted;
  std::uint64_t digits;
};

KernelRun run_kernel(const Kernel& kernel, const std::vector<unsigned char>& data) {
  std::vector<unsigned char> bytes(4096);
  PackedOutput out{bytes.data(), bytes.size(), 0};
  PackerState packer{0, 0};
  KernelRun run{{0}, {0}, 0};
  kernel.pack(data.data(), data.size(), run.packed, packer, out);
  run.digits = kernel.count(data.data(), data.size(), run.counted);
  return run;
}

std::vector<std::string> packing_kernels() {
  std::vector<std::string> names;
  for (const Kernel& kernel : all_kernels())
    if (kernel.name != "none") names.emplace_back(kernel.name);
  return names;
}

class EachKernel : public testing::TestWithParam<std::string> {};

// Where a lone comment opener at `at` leaves a kernel: block kernels follow a comment that closes within
// the whole blocks and go on to the end; the scalar kernel, or a comment still open where the blocks end,
// stops at the opener. Returns the stop and the comment's last byte, if it was followed.
struct CommentRun {
  std::size_t stop;
  std::optional<std::size_t> comment_end;
};

CommentRun run_past_comment(const std::string& kernel, const std::vector<unsigned char>& block, std::size_t at) {
  const std::size_t whole_blocks = block.size() / 64 * 64;
  const unsigned char closer = block[at] == LINE_COMMENT ? LINE_FEED : BLOCK_COMMENT;
  const auto end = std::find(block.begin() + static_cast<std::ptrdiff_t>(at) + 1, block.end(), closer);
  const auto last = static_cast<std::size_t>(end - block.begin());
  if (kernel == "scalar" || at >= whole_blocks || last >= whole_blocks) return {at, std::nullopt};
  return {block.size(), last};
}

// Every byte at offsets in the first block, across block edges and in the scalar tail: packing stops at
// exactly the first character that is neither a digit nor layout, counting at exactly the first opener;
// comments are followed or stopped at as run_past_comment says.
TEST_P(EachKernel, StopsWhereTheNotationSays) {
  const Kernel& kernel =
      *std::find_if(all_kernels().begin(), all_kernels().end(), [](const Kernel& k) { return k.name == GetParam(); });
  if (!kernel.supported()) GTEST_SKIP() << "this processor cannot run the kernel " << kernel.name;
  const std::string filler = "0110\n1 \t01";
  std::vector<unsigned char> data(150);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(filler[i % filler.size()]);
  for (const std::size_t at : {0, 1, 31, 32, 63, 64, 65, 100, 127, 128, 149}) {
    for (unsigned value = 0; value < 256; ++value) {
      const unsigned char c = static_cast<unsigned char>(value);
      std::vector<unsigned char> block = data;
      block[at] = c;
      const KernelRun run = run_kernel(kernel, block);
      const bool comment = c == LINE_COMMENT || c == BLOCK_COMMENT;
      const CommentRun past = comment ? run_past_comment(kernel.name.data(), block, at) : CommentRun{at, std::nullopt};
      const std::size_t pack_stop = comment ? past.stop : is_plain_character(c) ? block.size() : at;
      const std::size_t count_stop = comment ? past.stop : is_opener(c) ? at : block.size();
      const auto before = [&](std::size_t end) { return block.begin() + static_cast<std::ptrdiff_t>(end); };
      const auto newlines_before = [&](std::size_t end) { return std::count(block.begin(), before(end), LINE_FEED); };
      const auto digits_before = [&](std::size_t end) {
        std::uint64_t digits = 0;
        for (std::size_t i = 0; i < end; ++i)
          if ((block[i] == DIGIT_ZERO || block[i] == DIGIT_ONE) &&
              !(past.comment_end && i >= at && i <= *past.comment_end))
            ++digits;
        return digits;
      };
      SCOPED_TRACE("byte " + std::to_string(value) + " at " + std::to_string(at));
      EXPECT_EQ(run.packed.next, pack_stop);
      EXPECT_EQ(run.packed.newlines, newlines_before(pack_stop));
      EXPECT_EQ(run.counted.next, count_stop);
      EXPECT_EQ(run.counted.newlines, newlines_before(count_stop));
      EXPECT_EQ(run.digits, digits_before(count_stop));
    }
  }
}

// A run of layout alone up to what ends it, as between two constructs, of every length around the
// few bytes taken before the blocks: the kernel stops at a stop, and goes on past a digit or a comment.
TEST_P(EachKernel, LayoutBeforeWhatEndsTheRun) {
  const Kernel& kernel =
      *std::find_if(all_kernels().begin(), all_kernels().end(), [](const Kernel& k) { return k.name == GetParam(); });
  if (!kernel.supported()) GTEST_SKIP() << "this processor cannot run the kernel " << kernel.name;
  const std::string layout = "\n \t\n\n ";
  const std::string tail = "0110\n1 \t01";
  for (std::size_t lead = 0; lead <= 20; ++lead) {
    for (const char next : {'*', '(', 'x', '\r', '-', '#', '0', '\0'}) {
      std::vector<unsigned char> block;
      for (std::size_t i = 0; i < lead; ++i) block.push_back(static_cast<unsigned char>(layout[i % layout.size()]));
      if (next != '\0') block.push_back(static_cast<unsigned char>(next));
      if (next == '-' || next == '#')
        block.insert(block.end(), {' ', '1', static_cast<unsigned char>(next == '-' ? '\n' : '#')});
      while (next != '\0' && block.size() < 150)
        block.push_back(static_cast<unsigned char>(tail[block.size() % tail.size()]));
      const unsigned char c = static_cast<unsigned char>(next);
      const bool comment = c == LINE_COMMENT || c == BLOCK_COMMENT;
      const std::size_t stop = next == '\0' || c == DIGIT_ZERO ? block.size()
                               : comment                       ? run_past_comment(kernel.name.data(), block, lead).stop
                                                               : lead;
      const KernelRun run = run_kernel(kernel, block);
      const auto newlines = std::count(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(stop), LINE_FEED);
      SCOPED_TRACE("layout of " + std::to_string(lead) + " bytes before byte " + std::to_string(unsigned{c}));
      EXPECT_EQ(run.packed.next, stop);
      EXPECT_EQ(run.packed.newlines, newlines);
    }
  }
}

// A comment still open where the whole blocks end is left at its opener, with the line feeds before it,
// however the blocks walked it: opened on a block's last line, after a comment of the other kind, or
// carried through a block that holds both kinds. The scalar kernel stops at the first comment.
TEST_P(EachKernel, LeavesACommentOpenAtTheEndAtItsOpener) {
  const Kernel& kernel =
      *std::find_if(all_kernels().begin(), all_kernels().end(), [](const Kernel& k) { return k.name == GetParam(); });
  if (!kernel.supported()) GTEST_SKIP() << "this processor cannot run the kernel " << kernel.name;
  struct Case {
    std::vector<std::pair<std::size_t, char>> bytes;  // placed over digits and blanks without line feeds
    std::size_t opener;
  };
  const std::vector<Case> cases = {
      {{{40, '-'}, {90, '#'}, {100, 'x'}}, 40},                           // a "-" through a block with a "#"
      {{{40, '#'}, {90, '-'}, {100, '*'}}, 40},                           // a "#" through a block with a "-"
      {{{20, '#'}, {25, '-'}, {30, '#'}, {100, '\n'}, {110, '-'}}, 110},  // on the last line of a block
      {{{30, '-'}, {50, '\n'}, {60, '-'}, {70, '('}}, 60},                // on its block's last line, then on
      {{{10, '#'}, {20, '#'}, {70, '#'}, {80, '\n'}}, 70},                // after a closed "#" comment
      {{{60, '-'}, {62, '#'}, {70, '\n'}, {75, '#'}, {120, '-'}}, 75},    // after a block with both kinds
      {{{100, '-'}, {110, '#'}}, 100},  // found in the last block, which it does not start
  };
  const std::string filler = "0110 1\t01";
  for (const Case& c : cases) {
    std::vector<unsigned char> block(150);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(filler[i % filler.size()]);
    for (const auto& [at, byte] : c.bytes) block[at] = static_cast<unsigned char>(byte);
    const std::size_t opener = kernel.name == "scalar" ? c.bytes.front().first : c.opener;
    const KernelRun run = run_kernel(kernel, block);
    SCOPED_TRACE("opener at " + std::to_string(opener));
    EXPECT_EQ(run.packed.next, opener);
    EXPECT_EQ(run.packed.newlines,
              std::count(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(opener), LINE_FEED));
  }
}

INSTANTIATE_TEST_SUITE_P(, EachKernel, testing::ValuesIn(packing_kernels()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// A source of digits, layout and comments, with digits inside the comments, and the bytes it spells.
struct CommentedSource {
  std::vector<unsigned char> text;
  std::vector<unsigned char> bytes;
  PackerState rest{0, 0};
};

CommentedSource commented_source(unsigned seed) {
  CommentedSource source;
  const auto add = [&source](std::string_view piece) {
    source.text.insert(source.text.end(), piece.begin(), piece.end());
  };
  unsigned bits = 0;
  unsigned count = 0;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245 + 12345;
    const unsigned pick = seed >> 16 & 15;
    if (pick < 8) {
      add(pick & 1 ? "1" : "0");
      bits = bits << 1 | (pick & 1);
      if (++count == 8) {
        source.bytes.push_back(static_cast<unsigned char>(bits));
        bits = count = 0;
      }
    } else if (pick < 12) {
      add(pick == 8 ? "\n" : pick == 9 ? "\t" : " ");
    } else {
      add(pick < 14 ? "- 0110 #1\n" : "# 1\n01 - #");
    }
  }
  source.rest = {static_cast<std::uint8_t>(bits), static_cast<std::uint16_t>(count)};
  return source;
}

// With little room the kernel stops, its caller empties the room and calls it again, and the
// per-character path reads what the kernel leaves: the comment it stopped at, or was inside.
TEST_P(EachKernel, StopsForRoomWithoutLosingOrRepeatingBits) {
  const Kernel& kernel =
      *std::find_if(all_kernels().begin(), all_kernels().end(), [](const Kernel& k) { return k.name == GetParam(); });
  if (!kernel.supported()) GTEST_SKIP() << "this processor cannot run the kernel " << kernel.name;
  for (const std::size_t room : {PACKING_ROOM, PACKING_ROOM + 1, std::size_t{13}, 2 * PACKING_ROOM,
                                 2 * PACKING_ROOM + 1, std::size_t{64}, std::size_t{100}}) {
    const CommentedSource source = commented_source(static_cast<unsigned>(room));
    std::vector<unsigned char> written;
    std::vector<unsigned char> bytes(room);
    PackedOutput out{bytes.data(), room, 0};
    PackerState packer{0, 0};
    const std::size_t end = source.text.size();
    for (std::size_t next = 0; next < end;) {
      if (out.capacity - out.length < PACKING_ROOM) {
        written.insert(written.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(out.length));
        out.length = 0;
      }
      Scan scan{next};
      kernel.pack(source.text.data(), end, scan, packer, out);
      next = scan.next;
      if (next == end || out.capacity - out.length < PACKING_ROOM) continue;
      const unsigned char opener = source.text[next];
      ASSERT_TRUE(opener == LINE_COMMENT || opener == BLOCK_COMMENT) << "stopped at byte " << next;
      next = static_cast<std::size_t>(std::find(source.text.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                                                source.text.end(), opener == LINE_COMMENT ? LINE_FEED : BLOCK_COMMENT) -
                                      source.text.begin()) +
             1;
    }
    written.insert(written.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(out.length));
    SCOPED_TRACE("room " + std::to_string(room));
    EXPECT_EQ(written, source.bytes);
    EXPECT_EQ(packer.byte, source.rest.byte);
    EXPECT_EQ(packer.position, source.rest.position);
  }
}

// apply_character on an ended input, as inside a label so that the label constructs are refused at once;
// the exit status tells what it did.
enum Treatment { PACKED = 10, IGNORED = 11, READ_ON = 12 };

[[noreturn]] void apply_alone(unsigned char c) {
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, STDOUT_FILENO);
  InStream in;
  if (!open_in_stream(in, "/dev/null", 16)) std::_Exit(1);
  in_label = true;
  clear_bit_packer();
  curr_char = c;
  apply_character(in);
  std::_Exit(packer_state().position == 1 ? PACKED : in.ended ? READ_ON : IGNORED);
}

bool treated_as(CharClass kind, int status) {
  if (!WIFEXITED(status)) return false;
  const int code = WEXITSTATUS(status);
  switch (kind) {
    case DIGIT: return code == PACKED;
    case LAYOUT:
    case NEWLINE: return code == IGNORED;
    case OPENER: return code == READ_ON || code == (301 & 0xFF) || code == (302 & 0xFF);
    case OTHER: return code == 200;
  }
  return false;
}

// The per-character switch and the tables the kernels use name the same characters.
TEST(Notation, PerCharacterPathAgreesWithTheTables) {
  for (unsigned value = 0; value < 256; ++value) {
    const CharClass kind = CHAR_CLASSES[value];
    EXPECT_EQ(is_plain(kind), is_plain_character(static_cast<unsigned char>(value))) << "byte " << value;
    EXPECT_EQ(kind == OPENER, is_opener(static_cast<unsigned char>(value))) << "byte " << value;
    EXPECT_EXIT(
        apply_alone(static_cast<unsigned char>(value)), [kind](int status) { return treated_as(kind, status); }, "")
        << "byte " << value << " of class " << static_cast<int>(kind);
  }
}

// A file kept in memory, indexed as a search passing its definitions would index them.
struct IndexedText {
  DefinitionMemory memory;
  RememberedFile file;
  std::vector<std::optional<std::uint32_t>> kept;  // what indexing each definition gave
  std::vector<std::uint64_t> bodies;
};

// One definition a line, "(" identifier ")" body ";", each identifier written as given.
IndexedText index_definitions(const std::vector<std::string>& identifiers) {
  std::string text;
  IndexedText indexed;
  std::vector<std::uint64_t> starts;
  for (const std::string& identifier : identifiers) {
    text += "(";
    starts.push_back(text.size());
    text += identifier + ")";
    indexed.bodies.push_back(text.size());
    text += "01;\n";
  }
  indexed.file.text = std::make_unique<unsigned char[]>(text.size());
  std::copy(text.begin(), text.end(), indexed.file.text.get());
  indexed.file.size = text.size();
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    std::string name = identifiers[i];
    std::erase_if(name, [](char c) { return c == ' ' || c == '\t'; });
    const auto line = static_cast<std::int32_t>(i + 1);
    const SavedPosition at{line, static_cast<std::int32_t>(identifiers[i].size() + 2), ')'};
    indexed.kept.push_back(remember_definition(indexed.memory, indexed.file, name, starts[i], {indexed.bodies[i], at}));
  }
  return indexed;
}

TEST(DefinitionIndex, FindsEveryOneOfManyAndTheFirstOfEachIdentifier) {
  std::vector<std::string> identifiers;
  for (int i = 0; i < 50000; ++i) identifiers.push_back(std::string(1, 'L').append(std::to_string(i)));
  identifiers.insert(identifiers.end(), {"L7", " m y\tlabel ", "mylabel", ""});
  IndexedText indexed = index_definitions(identifiers);
  for (std::uint32_t i = 0; i < 50000; ++i) {
    ASSERT_EQ(indexed.kept[i], i);
    ASSERT_EQ(recall_definition(indexed.file, identifiers[i]), i) << identifiers[i];
    ASSERT_EQ(body_place(indexed.file, i).offset, indexed.bodies[i]);
  }
  // A later definition of an identifier is the first one's; blanks do not count; an empty one is one too.
  EXPECT_EQ(indexed.kept[50000], 7U);
  EXPECT_EQ(recall_definition(indexed.file, "mylabel"), 50000U);
  EXPECT_EQ(indexed.kept[50002], 50000U);
  EXPECT_EQ(recall_definition(indexed.file, ""), 50001U);
  EXPECT_EQ(body_place(indexed.file, 50000).at.line, 50002);
  for (const char* missing : {"L50000", "L", "l7", "my label", "L7 "})
    EXPECT_FALSE(recall_definition(indexed.file, missing)) << missing;
  EXPECT_TRUE(indexed.file.every_definition_kept);
}

TEST(DefinitionIndex, KeepsWhatEachBodySpellsAnEmptyBodyIncluded) {
  IndexedText indexed = index_definitions({"a", "b", "c"});
  EXPECT_FALSE(recall_digits(indexed.file, 0));
  remember_digits(indexed.memory, indexed.file, 1, "");
  remember_digits(indexed.memory, indexed.file, 0, "0101");
  remember_digits(indexed.memory, indexed.file, 2, "11");
  EXPECT_EQ(recall_digits(indexed.file, 0), "0101");
  EXPECT_EQ(recall_digits(indexed.file, 1), "");
  EXPECT_EQ(recall_digits(indexed.file, 2), "11");
}

// A directory of its own for a test's files, removed at the end.
struct ScratchDirectory {
  std::string path;
  ScratchDirectory() {
    char pattern[] = "/tmp/qvrlt-unit-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string write(const std::string& name, std::string_view text) const {
    const std::string file = path + "/" + name;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size())) << file;
    ::close(fd);
    return file;
  }
};

std::string_view text_of(const RememberedFile* file) {
  return {reinterpret_cast<const char*>(file->text.get()), file->size};
}

// Keeps the file `name` reaches, as the first expansion from it does.
RememberedFile* open_and_remember(DefinitionMemory& memory, const std::string& name, int output_fd = -1) {
  const int fd = ::open(name.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << name;
  RememberedFile* const file = remember_file(memory, name, fd, output_fd);
  ::close(fd);
  return file;
}

TEST(DefinitionMemory, KeepsAFileOnceUnderEveryNameThatReachesIt) {
  const ScratchDirectory dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string defs = dir.write("defs.qvrl", "(a)01;");
  const std::string other = dir.write("other.qvrl", "(a)10;");
  ASSERT_EQ(::mkdir((dir.path + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(::link(defs.c_str(), (dir.path + "/hard.qvrl").c_str()), 0);
  ASSERT_EQ(::symlink("defs.qvrl", (dir.path + "/soft.qvrl").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir.path + "/fifo.qvrl").c_str(), 0644), 0);
  DefinitionMemory memory;
  RememberedFile* const kept = open_and_remember(memory, defs);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(text_of(kept), "(a)01;");
  for (const std::string name : {"/./defs.qvrl", "//defs.qvrl", "/sub/../defs.qvrl", "/hard.qvrl", "/soft.qvrl"})
    EXPECT_EQ(recall_file(memory, dir.path + name), kept) << name;
  // Met first by the descriptor it was opened with, as when nothing was recalled for the name.
  EXPECT_EQ(open_and_remember(memory, dir.path + "/././defs.qvrl"), kept);
  for (const std::string name : {"/other.qvrl", "/fifo.qvrl", "/missing.qvrl", "/sub", ""})
    EXPECT_EQ(recall_file(memory, name.empty() ? name : dir.path + name), nullptr) << name;
  RememberedFile* const second = open_and_remember(memory, other);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, kept);
  EXPECT_EQ(recall_file(memory, defs), kept);
  // The run's output is never kept, under any name.
  const int output = ::open(other.c_str(), O_RDONLY);
  EXPECT_EQ(remember_file(memory, dir.path + "/sub/../other.qvrl", output, output), nullptr);
  ::close(output);
}

TEST(DefinitionMemory, KeepsATextStandingForAFileUnderThatFile) {
  const ScratchDirectory dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string defs = dir.write("defs.qvrl", "(a)0x;");
  const std::string blanked = "(a)0 ;";
  const auto* text = reinterpret_cast<const unsigned char*>(blanked.data());
  DefinitionMemory memory;
  // Only a text of the file's size stands for it.
  EXPECT_EQ(remember_text(memory, defs, text, blanked.size() - 1, -1), nullptr);
  RememberedFile* const kept = remember_text(memory, defs, text, blanked.size(), -1);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(text_of(kept), blanked);
  EXPECT_EQ(recall_file(memory, dir.path + "/./defs.qvrl"), kept);
  const int output = ::open(defs.c_str(), O_RDONLY);
  DefinitionMemory other;
  EXPECT_EQ(remember_text(other, defs, text, blanked.size(), output), nullptr);
  ::close(output);
}

TEST(DefinitionMemory, AFileChangedSinceItWasKeptIsReadAgainUnderANewName) {
  const ScratchDirectory dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string defs = dir.write("defs.qvrl", "(a)01;");
  DefinitionMemory memory;
  RememberedFile* const first = open_and_remember(memory, defs);
  ASSERT_NE(first, nullptr);
  // Changed in place, the same size; its time set apart, as a clock tick later would.
  const int fd = ::open(defs.c_str(), O_WRONLY);
  ASSERT_EQ(::pwrite(fd, "10", 2, 3), 2);
  const timespec times[2] = {{1, 0}, {1, 0}};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
  EXPECT_EQ(recall_file(memory, defs), first);
  EXPECT_EQ(text_of(first), "(a)01;");
  const std::string again = dir.path + "/./defs.qvrl";
  EXPECT_EQ(recall_file(memory, again), nullptr);
  RememberedFile* const second = open_and_remember(memory, again);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(text_of(second), "(a)10;");
  EXPECT_EQ(recall_file(memory, dir.path + "//defs.qvrl"), second);
}

TEST(DefinitionIndex, StopsWhenItsMemoryIsUsedUpAndSaysSo) {
  std::vector<std::string> identifiers;
  for (int i = 0; i < 400000; ++i) identifiers.push_back(std::to_string(i));
  IndexedText indexed = index_definitions(identifiers);
  const auto first_lost = std::find(indexed.kept.begin(), indexed.kept.end(), std::nullopt) - indexed.kept.begin();
  ASSERT_LT(first_lost, 400000);
  EXPECT_GT(first_lost, 50000);
  EXPECT_FALSE(indexed.file.every_definition_kept);
  for (std::uint32_t i = 0; i < first_lost; ++i) ASSERT_EQ(recall_definition(indexed.file, identifiers[i]), i);
}

}  // namespace

TEST(Overlay, StandsForTheFileUnderEveryNameThatReachesIt) {
  char directory[] = "/tmp/qvrlt-overlay-XXXXXX";
  ASSERT_NE(::mkdtemp(directory), nullptr);
  const std::string name = std::string(directory) + "/defs.qvrl";
  std::FILE* file = std::fopen(name.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("(k)0x;\n", file);
  std::fclose(file);
  // The overlay is the process's own: a child holds it, and prints what another name of the file reads.
  const auto read_blanked = [&name, directory] {
    const bool none_before = overlaid_text(name) == nullptr && overlaid_text("") == nullptr;
    std::string* text = overlay_file(name);
    if (text == nullptr || !none_before) std::_Exit(1);
    blank(*text, 4, 4);
    InStream stream;
    // Read from memory, without a descriptor.
    if (!open_in_stream(stream, std::string(directory) + "/./defs.qvrl", 16) || stream.fd != -1) std::_Exit(2);
    std::fwrite(stream.data, 1, stream.end, stderr);
    std::_Exit(0);
  };
  EXPECT_EXIT(read_blanked(), testing::ExitedWithCode(0), testing::Eq("(k)0 ;\n"));
  std::filesystem::remove_all(directory);
}

TEST(Overlay, BlanksKeepLineFeedsAndPlacesFindTheirBytes) {
  std::string text =
      "ab\ncd\xc3\xa9"
      "e\n\xe2\x82";
  const std::vector<std::size_t> starts = line_starts(text);
  EXPECT_EQ(starts, (std::vector<std::size_t>{0, 3, 9}));
  EXPECT_EQ(offset_at(starts, text.size(), 1, 1), 0U);
  EXPECT_EQ(offset_at(starts, text.size(), 2, 2), 4U);
  EXPECT_EQ(offset_at(starts, text.size(), 3, 3), std::nullopt);
  EXPECT_EQ(offset_at(starts, text.size(), 4, 1), std::nullopt);
  EXPECT_EQ(offset_at(starts, text.size(), 1, 0), std::nullopt);
  EXPECT_EQ(sequence_length(text, 5), 2U);
  EXPECT_EQ(sequence_length(text, 0), 1U);
  EXPECT_EQ(sequence_length(text, 9), 2U);  // cut short by the end of the text
  blank(text, 1, 4);
  EXPECT_EQ(text,
            "a \n  \xc3\xa9"
            "e\n\xe2\x82");
}

TEST(EditDistance, CountsASwapOfNeighboursAsOneEdit) {
  struct Row {
    std::string_view a, b;
    std::size_t distance;
  };
  for (const Row& row : {Row{"ver", "vre", 1}, Row{"ver", "ver", 0}, Row{"", "ab", 2}, Row{"abc", "ca", 3},
                         Row{"kitten", "sitting", 3}, Row{"abcd", "badc", 2}, Row{"ab", "abcdef", 3}})
    EXPECT_EQ(edit_distance(row.a, row.b, 2), std::min<std::size_t>(row.distance, 3)) << row.a << " " << row.b;
}
