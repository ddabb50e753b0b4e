// Command line, information screens and the error table as the shell sees them.
#include "blackbox.h"
#include "expect.h"
#include "screens.h"

using namespace qvrlt_test;

namespace {

// One case to an entry, laid out by hand.
// clang-format off
const std::vector<Case> cases = {
    {.name = "no arguments", .output = NO_INPUT, .status = 102},
    {.name = "help", .args = {"-h"}, .output = HELP_SCREEN},
    {.name = "help long", .args = {"--help", "--bogus"}, .output = HELP_SCREEN},
    {.name = "help before unknown flag", .args = {"--monitor", "-h", "-x"}, .output = HELP_SCREEN},
    {.name = "help ends reading before a missing source", .args = {"missing.qvrl", "-h"}, .output = HELP_SCREEN},
    {.name = "unknown flag before help", .args = {"-x", "-h"},
     .output = "Unrecognized flag: \"-x\".\t(Error Code: 100)\n", .status = 100},
    {.name = "help as output name", .args = {"-o", "-h", "-z"},
     .output = "Unrecognized flag: \"-z\".\t(Error Code: 100)\n", .status = 100},
    {.name = "version", .args = {"-v"}, .output = VERSION_SCREEN},
    {.name = "version ver", .args = {"--ver"}, .output = VERSION_SCREEN},
    {.name = "version long", .args = {"--version"}, .output = VERSION_SCREEN},
    {.name = "bare dash is a flag", .args = {"-"}, .output = "Unrecognized flag: \"-\".\t(Error Code: 100)\n",
     .status = 100},
    {.name = "flags are case sensitive", .args = {"-H"}, .output = "Unrecognized flag: \"-H\".\t(Error Code: 100)\n",
     .status = 100},
    {.name = "flag must match whole", .args = {"--outputs"},
     .output = "Unrecognized flag: \"--outputs\".\t(Error Code: 100)\n", .status = 100},
    {.name = "output flag last", .args = {"a.qvrl", "-o"}, .files = {file("a.qvrl", A)},
     .output = "No argument passed for the flag: \"-o\".\t(Error Code: 101)\n", .status = 101},
    {.name = "long output flag last", .args = {"--output"},
     .output = "No argument passed for the flag: \"--output\".\t(Error Code: 101)\n", .status = 101},
    {.name = "input flag last", .args = {"-i"},
     .output = "No argument passed for the flag: \"-i\".\t(Error Code: 101)\n", .status = 101},
    {.name = "long input flag last", .args = {"--input"},
     .output = "No argument passed for the flag: \"--input\".\t(Error Code: 101)\n", .status = 101},
    {.name = "output name taken whatever it holds", .args = {"a.qvrl", "-o", "-r"}, .files = {file("a.qvrl", A)},
     .after = {file("-r.bin", "A")}},
    {.name = "input name taken whatever it holds", .args = {"-i", "-a", "-o", "x.out"}, .files = {file("-a", A)},
     .after = {file("x.out", "A")}},
    {.name = "long input and output flags", .args = {"--input", "a.qvrl", "--output", "b"},
     .files = {file("a.qvrl", A)}, .after = {file("b.bin", "A")}},
    {.name = "second name is the input", .args = {"x.qvrl", "a.qvrl"}, .files = {file("a.qvrl", A)},
     .after = {file("output.bin", "A")}},
    {.name = "empty argument is an input name", .args = {""},
     .output = cannot_open_input(""), .status = 146},
    {.name = "output extension", .args = {"a.qvrl", "-o", "out"}, .files = {file("a.qvrl", A)},
     .after = {file("out.bin", "A")}},
    {.name = "output name with a dot anywhere stays", .args = {"a.qvrl", "-o", "a.b"}, .files = {file("a.qvrl", A)},
     .after = {file("a.b", "A")}},
    {.name = "output name with a dot in its directory stays", .args = {"a.qvrl", "-o", "./out"},
     .files = {file("a.qvrl", A)}, .after = {file("out", "A")}},
    {.name = "empty output name", .args = {"a.qvrl", "-o", ""}, .files = {file("a.qvrl", A)},
     .after = {file(".bin", "A")}},
    {.name = "later output name wins", .args = {"a.qvrl", "-o", "x", "-o", "y"}, .files = {file("a.qvrl", A)},
     .after = {file("y.bin", "A")}},
    {.name = "monitor then help prints no trace", .args = {"--monitor", "--help"}, .output = HELP_SCREEN},
    {.name = "unknown flag after a source runs nothing", .args = {"a.qvrl", "--bogus"}, .files = {file("a.qvrl", A)},
     .output = "Unrecognized flag: \"--bogus\".\t(Error Code: 100)\n", .status = 100},
};
// clang-format on

}  // namespace

// A flag that takes a value uses up the next argument whatever it looks like. In `-o -h -z` the
// `-h` becomes the output name, so `-z` is the first flag judged and the run ends with 100 instead
// of the help screen. Otherwise order decides: `-h -x` prints help, `-x -h` fails. The output name
// gets `.bin` when it holds no dot at all: `out` gives `out.bin` and an empty name gives `.bin`,
// but the dot in `./out` counts, so that file stays `out`. The unnamed namespace lets other test
// files define their own `cases` without a clash at link time.
QVRLT_CASES(CommandLine, cases)
