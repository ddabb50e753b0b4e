// File names at and past the system's limits, and names no shell would type without quotes: each is
// taken as a name, and a name the system refuses is a clean error that shows it.
#include "blackbox.h"
#include "expect.h"

using namespace qvrlt_test;

namespace {

// "./" repeated before a base name, with one "/" doubled to make the length odd, reaches any length while
// naming a file in the working directory.
std::string long_name(std::size_t length, const std::string& base) {
  const std::size_t pairs = (length - base.size()) / 2;
  const bool odd = (length - base.size()) % 2 != 0;
  return (odd ? ".//" : "./") + repeat("./", pairs - 1) + base;
}

// The longest name the system takes is one short of PATH_MAX, which counts the closing NUL.
const std::string IN_4095 = long_name(4095, "ab.qvrl");
const std::string IN_4096 = long_name(4096, "a.qvrl");
const std::string OUT_4095 = long_name(4095, "o.bin");
const std::string OUT_4096 = long_name(4096, "oo.bin");
const std::string IN_5000 = long_name(5000, "a.qvrl");
const std::string LONG_PART = repeat("n", 256) + ".qvrl";  // one component past NAME_MAX
const std::string DEFS_4095 = long_name(4095, "d.qvrl");
const std::string DEFS_4096 = long_name(4096, "dd.qvrl");

// One case to an entry, laid out by hand.
// clang-format off
const std::vector<Case> cases = {
    // Long names.
    {.name = "input name of 4095 characters", .args = {IN_4095}, .files = {file("ab.qvrl", A)},
     .after = {file("output.bin", "A")}},
    {.name = "input name of 4096 characters", .args = {IN_4096}, .files = {file("a.qvrl", A)},
     .output = cannot_open_input(IN_4096), .status = 146, .absent = {"output.bin"}},
    {.name = "input name of 5000 characters through i", .args = {"-i", IN_5000}, .files = {file("a.qvrl", A)},
     .output = cannot_open_input(IN_5000), .status = 146, .absent = {"output.bin"}},
    {.name = "output name of 4095 characters", .args = {"a.qvrl", "-o", OUT_4095}, .files = {file("a.qvrl", A)},
     .after = {file("o.bin", "A")}},
    {.name = "output name of 4096 characters", .args = {"a.qvrl", "-o", OUT_4096}, .files = {file("a.qvrl", A)},
     .output = cannot_open_output(OUT_4096), .status = 145, .absent = {"oo.bin"}},
    {.name = "reverse output name of 4096 characters", .args = {"-r", "a.qvrl", "-o", OUT_4096},
     .files = {file("a.qvrl", A)}, .output = cannot_open_output(OUT_4096), .status = 145, .absent = {"oo.bin"}},
    {.name = "modulus check of a name of 4096 characters", .args = {"-8", IN_4096}, .files = {file("a.qvrl", A)},
     .output = cannot_open_input(IN_4096), .status = 146},
    {.name = "input name part longer than a directory entry", .args = {LONG_PART},
     .output = cannot_open_input(LONG_PART), .status = 146, .absent = {"output.bin"}},
    {.name = "output name part longer than a directory entry", .args = {"a.qvrl", "-o", LONG_PART},
     .files = {file("a.qvrl", A)}, .output = cannot_open_output(LONG_PART), .status = 145},
    {.name = "output name made too long by its extension", .args = {"a.qvrl", "-o", repeat("n", 252)},
     .files = {file("a.qvrl", A)}, .output = cannot_open_output(repeat("n", 252) + ".bin"), .status = 145},
    {.name = "definition path of 4095 characters", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "0100*A@" + DEFS_4095 + "*0001"), file("d.qvrl", "(A);")},
     .after = {file("output.bin", "A")}},
    {.name = "definition path of 4096 characters", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "\n 0100*A@" + DEFS_4096 + "*0001"), file("dd.qvrl", "(A);")},
     .output = "Ln 2, col 6: Could not open label definition location file: \"" + DEFS_4096 +
               "\".\t(Error Code: 305)\n",
     .status = 49, .absent = {"output.bin"}},

    // Names the shell would split or take as flags.
    {.name = "names with blanks", .args = {"my source.qvrl", "-o", " my output.bin"},
     .files = {file("my source.qvrl", A)}, .after = {file(" my output.bin", "A")}},
    {.name = "names with a tab and a line feed", .args = {"-i", "a\tb", "-o", "c\nd.bin"}, .files = {file("a\tb", A)},
     .after = {file("c\nd.bin", "A")}},
    {.name = "names of bytes above 127", .args = {"\xc3\xa9t\xc3\xa9.qvrl", "-o", "\xff\xfe.bin"},
     .files = {file("\xc3\xa9t\xc3\xa9.qvrl", A)}, .after = {file("\xff\xfe.bin", "A")}},
    {.name = "missing input named by bytes above 127", .args = {"\xff\x80.qvrl"},
     .output = cannot_open_input("\xff\x80.qvrl"), .status = 146, .absent = {"output.bin"}},
    {.name = "definition path of bytes above 127", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*A@\xe9\xff.qvrl*"), file("\xe9\xff.qvrl", "(A)0100 0001;")},
     .after = {file("output.bin", "A")}},
    {.name = "names beginning with a dash", .args = {"-i", "-s.qvrl", "-o", "-o.bin"}, .files = {file("-s.qvrl", A)},
     .after = {file("-o.bin", "A")}},
    {.name = "input named like a flag", .args = {"-i", "--help", "-o", "--version"}, .files = {file("--help", A)},
     .after = {file("--version.bin", "A")}},
    {.name = "reverse output named by a dash", .args = {"-r", "-i", "-", "-o", "-"}, .files = {file("-", "A")},
     .after = {file("-.qvrl", A)}},
    {.name = "missing input named by a dash", .args = {"-i", "-"}, .output = cannot_open_input("-"), .status = 146,
     .absent = {"output.bin"}},
};
// clang-format on

}  // namespace

QVRLT_CASES(FileNames, cases)
