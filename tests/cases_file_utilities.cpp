// Reverse translation and the modulus check.
#include "blackbox.h"
#include "expect.h"

using namespace qvrlt_test;
using namespace std::string_literals;

namespace {

// The second argument is what remains of the digit count after division by 8, not the count
// itself: thirteen digits give 5, and sixteen give 0. Digits in comments and expansions are left
// out first, so `1#1` counts one. The two line feeds close the run's output. With `--monitor` the
// closing traces come between the report and those line feeds, so these cases call
// modulus_result() themselves and place each piece in order. One of them has 10 + 52 + 61 = 123
// digits outside its comments, which leaves 3.
std::string checked(const std::string& name, int overflowing) { return modulus_result(name, overflowing) + "\n\n"; }

// Shared by the two cases that write to `/dev/full`, a Linux device that opens normally but
// refuses data with a "no space" error. The failure therefore comes from writing, not opening, and
// ends with 144 where an output that cannot be opened gives 145. Both sizes are needed: the text
// for one byte can sit in a buffer until the file is flushed or closed, while 1 << 20 bytes become
// nine characters each, over nine million, and force writes well before the end. Like any value
// the table reads, it must be defined above `cases`, as these objects are initialized in order.
const std::string FULL = unsuccessful("reverse()");

// One case to an entry, laid out by hand.
// clang-format off
const std::vector<Case> cases = {
    // Reverse translation.
    {.name = "reverse one byte", .args = {"-r", "a.bin"}, .files = {file("a.bin", "A")},
     .after = {file("reversed.qvrl", "01000001\n")}},
    {.name = "reverse edge values", .args = {"--reverse", "a.bin"}, .files = {file("a.bin", "\x00\x80\xff\x7f\x01"s)},
     .after = {file("reversed.qvrl", "00000000\n10000000\n11111111\n01111111\n00000001\n")}},
    {.name = "reverse empty file", .args = {"-r", "a.bin"}, .files = {file("a.bin", "")},
     .after = {file("reversed.qvrl", "")}},
    {.name = "reverse large file", .args = {"-r", "a.bin"}, .files = {file("a.bin", repeat("\xff\x00"s, 600000))},
     .after = {file("reversed.qvrl", repeat("11111111\n00000000\n", 600000))}},
    {.name = "reverse output name after the flag", .args = {"-r", "-o", "out", "a.bin"}, .files = {file("a.bin", "A")},
     .after = {file("out.qvrl", "01000001\n")}},
    {.name = "reverse output name before the flag", .args = {"-o", "out", "-r", "a.bin"}, .files = {file("a.bin", "A")},
     .after = {file("out.bin", "01000001\n")}},
    {.name = "reverse output name with a dot", .args = {"-r", "-o", "o.txt", "a.bin"}, .files = {file("a.bin", "A")},
     .after = {file("o.txt", "01000001\n")}},
    {.name = "reverse then modulus check runs the check", .args = {"-r", "-8", "a.qvrl"},
     .files = {file("a.qvrl", "0101")}, .output = checked("a.qvrl", 4)},
    {.name = "reverse to standard output", .args = {"-r", "a.bin", "-o", "/dev/stdout"}, .files = {file("a.bin", "A\xff")},
     .output = "01000001\n11111111\n"},
    {.name = "reverse without input", .args = {"-r"},
     .output = NO_INPUT, .status = 102},
    {.name = "reverse missing input", .args = {"-r", "none"},
     .output = cannot_open_input("none"), .status = 146, .absent = {"reversed.qvrl"}},
    {.name = "reverse directory input", .args = {"-r", "d"}, .files = {dir("d")},
     .output = cannot_open_input("d"), .status = 146, .absent = {"reversed.qvrl"}},
    {.name = "reverse into the input", .args = {"-r", "a.bin", "-o", "./a.bin"}, .files = {file("a.bin", "A")},
     .output = cannot_open_output("./a.bin"), .status = 145},
    {.name = "reverse into a link to the input", .args = {"-r", "a.bin", "-o", "l.qvrl"},
     .files = {file("a.bin", "A"), soft_link("l.qvrl", "a.bin")},
     .output = cannot_open_output("l.qvrl"), .status = 145},
    {.name = "reverse onto a full disk keeps the link", .args = {"-r", "a.bin", "-o", "full.qvrl"},
     .files = {file("a.bin", "A"), soft_link("full.qvrl", "/dev/full")}, .output = FULL, .status = 144},
    {.name = "reverse onto a full disk after many bytes", .args = {"-r", "a.bin", "-o", "full.qvrl"},
     .files = {file("a.bin", repeat("x", 1 << 20)), soft_link("full.qvrl", "/dev/full")}, .output = FULL,
     .status = 144},
    {.name = "monitor reverse to standard output", .args = {"--monitor", "-r", "a.bin", "-o", "/dev/stdout"},
     .files = {file("a.bin", "A")}, .output = "01000001\n",
     .errors = trace("Reversing process selected.", 1, 1) + opening() + trace("Byte complete.", 1, 1) +
               trace("Closing input and output files.", 1, 1) + trace("Closed input file!", 1, 1) +
               trace("Closed output file!", 1, 1) + trace("Freeing allocated memory.", 1, 1) +
               trace("Memory freed!", 1, 1) + trace("Process complete.", 1, 1)},
    {.name = "reverse missing input to standard output", .args = {"-r", "none", "-o", "/dev/stdout"},
     .errors = cannot_open_input("none"), .status = 146},
    {.name = "modulus check keeps its report with standard output named", .args = {"-8", "a.qvrl", "-o", "/dev/stdout"},
     .files = {file("a.qvrl", "0101")}, .output = checked("a.qvrl", 4)},
    {.name = "monitor reverse", .args = {"--monitor", "-r", "a.bin"}, .files = {file("a.bin", "A\n")},
     .output = trace("Reversing process selected.", 1, 1) + trace("Opening input and output files.", 1, 1) +
               trace("Successfully opened output file!", 1, 1) + trace("Successfully opened input file!", 1, 1) +
               trace("Byte complete.", 1, 1) + trace("Byte complete.", 1, 1) +
               closing(1, 1) + trace("Process complete.", 1, 1),
     .after = {file("reversed.qvrl", "01000001\n00001010\n")}},

    // Modulus check.
    {.name = "check complete bytes", .args = {"-8", "a.qvrl"},
     .files = {file("a.qvrl", "0100 # 11 #0001\n- 1111\n0100\n 0001\n")}, .output = checked("a.qvrl", 0)},
    {.name = "check thirteen digits", .args = {"--modbytes", "a.qvrl"}, .files = {file("a.qvrl", "0101010101010")},
     .output = checked("a.qvrl", 5)},
    {.name = "check empty file", .args = {"-8", "a.qvrl"}, .files = {file("a.qvrl", "")}, .output = checked("a.qvrl", 0)},
    {.name = "check passes over other characters", .args = {"-8", "a.qvrl"},
     .files = {file("a.qvrl", "x1y\r\n2\xff;@)01")}, .output = checked("a.qvrl", 3)},
    {.name = "check skips definitions and expansions", .args = {"-8", "a.qvrl"},
     .files = {file("a.qvrl", "1(A)111 # ; 1111\n*A1@1*1")}, .output = checked("a.qvrl", 6)},
    {.name = "check ends an expansion at the next star", .args = {"-8", "a.qvrl"},
     .files = {file("a.qvrl", "*no at sign*1")}, .output = checked("a.qvrl", 1)},
    {.name = "check unclosed block comment", .args = {"-8", "a.qvrl"}, .files = {file("a.qvrl", "1#1")},
     .output = checked("a.qvrl", 1)},
    {.name = "check output name is never opened", .args = {"-8", "-o", "out", "a.qvrl", "-o", "old.bin"},
     .files = {file("a.qvrl", "1"), file("old.bin", "kept")}, .output = checked("a.qvrl", 1)},
    {.name = "check without input", .args = {"-8"},
     .output = NO_INPUT, .status = 102},
    {.name = "check missing input", .args = {"-8", "none"},
     .output = cannot_open_input("none"), .status = 146},
    {.name = "check directory input", .args = {"-8", "d"}, .files = {dir("d")},
     .output = cannot_open_input("d"), .status = 146},
    {.name = "check unclosed expansion", .args = {"-8", "a.qvrl"}, .files = {file("a.qvrl", "01\n*abc")},
     .output = "Ln 2, col 5: Unclosed label found in file: \"a.qvrl\".\t(Error Code: 307)\n", .status = 51},
    {.name = "check unclosed definition", .args = {"-8", "a.qvrl"}, .files = {file("a.qvrl", "(ab\n")},
     .output = "Ln 2, col 1: Unclosed label definition found in file: \"a.qvrl\".\t(Error Code: 308)\n", .status = 52},
    {.name = "monitor check", .args = {"-8", "--monitor", "a.qvrl"}, .files = {file("a.qvrl", "#c#(A)1;*A@*-x\n0")},
     .output = trace("Modulus file process detected. An output file will not be generated.", 1, 1) +
               trace("Successfully opened input file!", 1, 1) + trace("Multi-line comment detected.", 1, 1) +
               trace("Multi-line comment ended.", 1, 3) + trace("Label definition detected.", 1, 4) +
               trace("End of label definition.", 1, 8) + trace("Label detected.", 1, 9) +
               trace("Single line comment detected.", 1, 13) + modulus_result("a.qvrl", 1) +
               closing(2, 2, Open::input) + "\n\n" +
               trace("Process complete.", 2, 2)},
    {.name = "monitor check traces comments inside whole blocks", .args = {"-8", "--monitor", "a.qvrl"},
     .files = {file("a.qvrl", "0000000000-1\n" + std::string(52, '0') + "#c#" + std::string(61, '1'))},
     .output = trace("Modulus file process detected. An output file will not be generated.", 1, 1) +
               trace("Successfully opened input file!", 1, 1) + trace("Single line comment detected.", 1, 11) +
               trace("Multi-line comment detected.", 2, 53) + trace("Multi-line comment ended.", 2, 55) +
               modulus_result("a.qvrl", 3) + closing(2, 117, Open::input) + "\n\n" + trace("Process complete.", 2, 117)},
    {.name = "monitor check error", .args = {"-8", "--monitor", "a.qvrl"}, .files = {file("a.qvrl", "(")},
     .output = trace("Modulus file process detected. An output file will not be generated.", 1, 1) +
               trace("Successfully opened input file!", 1, 1) + trace("Label definition detected.", 1, 1) +
               "Ln 1, col 2: Unclosed label definition found in file: \"a.qvrl\".\t(Error Code: 308)\n",
     .status = 52},
};
// clang-format on

}  // namespace

// A definition being skipped ends at its first semicolon, even one after a hash. In `1(A)111 # ;
// 1111` the skip stops inside what looks like a comment, so the four digits after it count; with
// the 1 before and the 1 after the expansion that makes 6. For output names, the mode in force
// when `-o` is read picks the extension: `-r -o out` writes `out.qvrl`, but `-o out -r` writes
// `out.bin`. Traces after the end of the text show the next free column: a last line of 52 + 3 +
// 61 = 116 characters gives column 117.
QVRLT_CASES(FileUtilities, cases)
