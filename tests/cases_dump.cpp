// qvrlt-dump: its lines and header, options, ranges, and the exact message and status of every failure.
#include <sstream>

#include "blackbox.h"

using namespace qvrlt_test;
using namespace std::string_literals;

namespace {

// The range cases count on these being exactly 14 bytes: 13 visible characters and the line feed.
// `-s 14` is then the end itself and dumps nothing, while `-s 15` is an error. `-s -2` resolves to
// 14 - 2 = 12, `-s -0xe` to 0, and `-s -15` would start before the first byte. At four bytes a
// line the rows start at 0, 4, 8 and 12, the last holding only two bytes, which is what exercises
// the padding. Changing the text means working out every one of those offsets, lengths and rows
// again.
const std::string HELLO = "Hello, world!\n";

// The lines of HELLO at the default width; the comment after "- " is what `xxd -g1 -c4` prints.
const std::string HELLO_LINES =
    "01001000 01100101 01101100 01101100 - 00000000: 48 65 6c 6c  Hell\n"
    "01101111 00101100 00100000 01110111 - 00000004: 6f 2c 20 77  o, w\n"
    "01101111 01110010 01101100 01100100 - 00000008: 6f 72 6c 64  orld\n"
    "00100001 00001010" +
    std::string(19, ' ') + "- 0000000c: 21 0a" + std::string(8, ' ') + "!.\n";

// Gives lower case digits with no `0x` and no leading zeros, so 0 is "0" and 12 is "c"; header()
// writes the prefix itself. It is not fit for the eight-digit offsets in the dump lines, which the
// cases spell out. Callers pass offsets already resolved from the start of the input, so none is
// negative; a negative int would come out as its two's complement bits, without a minus sign.
std::string hex(int value) {
  // A stream of its own for each call, because std::hex stays in force on a stream once it is set
  // and would change later numbers written to a shared one.
  std::ostringstream digits;
  // The manipulator has to go in before the number: it affects only what follows it, and 12 would
  // otherwise be written as "12", not "c".
  digits << std::hex << value;
  return digits.str();
}

// The header of a range whose length is known; `into` is what its dd command writes.
std::string header(const std::string& name, const std::string& length, int start, const std::string& into = "") {
  // Kept as decimal text because it is needed twice: in the first line, beside the hexadecimal
  // form, and as the operand of `seek=`, which dd reads as decimal. An offset of 12 shows as "12
  // (0xc)" and then as `seek=12`. The value is where the dump really starts, not what was typed,
  // so the case with `-s -2` on 14 bytes passes 12.
  const std::string at = std::to_string(start);
  // Each line opens with a dash, which makes it a comment in the source language, so a dump can be
  // translated back with its header in place. `length` is ready-made text because the unit changes
  // with the number ("1 byte", "2 bytes"), and it must be the length after cutting at the end: `-s
  // 12 -l 100` on 14 bytes passes "2 bytes". `name` goes in as it stands, without escapes or shell
  // quotes, so cases whose names need either write their header out by hand. The first case does
  // so too, which pins this wording independently of the helper.
  return "- qvrlt-dump of " + name + ": " + length + " from offset " + at + " (0x" + hex(start) + ")\n" +
         "- write back: translate to range.bin with qvrlt, check it holds " + length + ", then run\n" +
         "- dd if=range.bin of=" + (into.empty() ? name : into) + " bs=1 seek=" + at + " conv=notrunc\n";
}

// One line as expected on the error stream, used directly by the cases that end with status 2. The
// message carries the file name itself where there is one: "d: Is a directory" becomes
// "qvrlt-dump: d: Is a directory" and a line feed. The text is compared as exact output, so
// `message` must come without the prefix or a line feed of its own.
std::string failure(const std::string& message) { return "qvrlt-dump: " + message + "\n"; }

// The two-line form that goes with status 1. A rejected value is passed inside the message already
// in the form the program shows it: an escape byte is expected as the four characters `\x1b`,
// hence the doubled backslash in that case. For numbers the message also names the limits where
// there are some, as in `'257' (1 to 256)`, one above the largest width taken.
std::string usage(const std::string& message) {
  // failure() has already ended its line with a line feed, so the hint starts on a line of its
  // own; the order matters because the whole text is matched.
  return failure(message) + "Try 'qvrlt-dump --help' for more information.\n";
}

// One case to an entry, laid out by hand.
// clang-format off
const std::vector<Case> cases = {
    // The format.
    {.name = "default lines with the header", .args = {"h.bin"}, .files = {file("h.bin", HELLO)},
     .output = "- qvrlt-dump of h.bin: 14 bytes from offset 0 (0x0)\n"
               "- write back: translate to range.bin with qvrlt, check it holds 14 bytes, then run\n"
               "- dd if=range.bin of=h.bin bs=1 seek=0 conv=notrunc\n" + HELLO_LINES},
    {.name = "one byte a line", .args = {"-c", "1", "a.bin"}, .files = {file("a.bin", "a\xff")},
     .output = header("a.bin", "2 bytes", 0) + "01100001 - 00000000: 61  a\n11111111 - 00000001: ff  .\n"},
    {.name = "three a line, the last short", .args = {"--cols=3", "a.bin"}, .files = {file("a.bin", "abcdefg")},
     .output = header("a.bin", "7 bytes", 0) + "01100001 01100010 01100011 - 00000000: 61 62 63  abc\n"
               "01100100 01100101 01100110 - 00000003: 64 65 66  def\n"
               "01100111" + std::string(19, ' ') + "- 00000006: 67" + std::string(8, ' ') + "g\n"},
    {.name = "what would open a construct shows as itself", .args = {"a.bin"}, .files = {file("a.bin", "#*(;-\r")},
     .output = header("a.bin", "6 bytes", 0) + "00100011 00101010 00101000 00111011 - 00000000: 23 2a 28 3b  #*(;\n"
               "00101101 00001101" + std::string(19, ' ') + "- 00000004: 2d 0d" + std::string(8, ' ') + "-.\n"},
    {.name = "empty input", .args = {"a.bin"}, .files = {file("a.bin", "")}, .output = header("a.bin", "0 bytes", 0)},
    {.name = "one byte", .args = {"a.bin"}, .files = {file("a.bin", "\x00"s)},
     .output = header("a.bin", "1 byte", 0) + "00000000" + std::string(28, ' ') + "- 00000000: 00" +
               std::string(11, ' ') + ".\n"},
    {.name = "plain is reverse translation", .args = {"--plain", "a.bin"}, .files = {file("a.bin", "A\x00\xff"s)},
     .output = "01000001\n00000000\n11111111\n"},
    {.name = "plain of a range", .args = {"--plain", "-s", "1", "-l", "1", "a.bin"}, .files = {file("a.bin", "ABC")},
     .output = "01000010\n"},
    {.name = "plain of nothing", .args = {"--plain", "a.bin"}, .files = {file("a.bin", "")}},

    // Ranges.
    {.name = "seek and length in decimal", .args = {"-s", "7", "-l", "5", "h.bin"}, .files = {file("h.bin", HELLO)},
     .output = header("h.bin", "5 bytes", 7) + "01110111 01101111 01110010 01101100 - 00000007: 77 6f 72 6c  worl\n"
               "01100100" + std::string(28, ' ') + "- 0000000b: 64" + std::string(11, ' ') + "d\n"},
    {.name = "seek in hex, a leading 0 is decimal", .args = {"--seek=0xc", "--length=010", "h.bin"},
     .files = {file("h.bin", HELLO)},
     .output = header("h.bin", "2 bytes", 12) + "00100001 00001010" + std::string(19, ' ') + "- 0000000c: 21 0a" +
               std::string(8, ' ') + "!.\n"},
    {.name = "seek to the end dumps nothing", .args = {"-s", "14", "h.bin"}, .files = {file("h.bin", HELLO)},
     .output = header("h.bin", "0 bytes", 14)},
    {.name = "length cut at the end", .args = {"-s", "12", "-l", "100", "h.bin"}, .files = {file("h.bin", HELLO)},
     .output = header("h.bin", "2 bytes", 12) + "00100001 00001010" + std::string(19, ' ') + "- 0000000c: 21 0a" +
               std::string(8, ' ') + "!.\n"},
    {.name = "length zero", .args = {"-l", "0", "h.bin"}, .files = {file("h.bin", HELLO)},
     .output = header("h.bin", "0 bytes", 0)},
    {.name = "seek from the end", .args = {"-s", "-2", "h.bin"}, .files = {file("h.bin", HELLO)},
     .output = header("h.bin", "2 bytes", 12) + "00100001 00001010" + std::string(19, ' ') + "- 0000000c: 21 0a" +
               std::string(8, ' ') + "!.\n"},
    {.name = "seek from the end of all of it", .args = {"-s", "-0xe", "-l", "1", "h.bin"},
     .files = {file("h.bin", HELLO)},
     .output = header("h.bin", "1 byte", 0) + "01001000" + std::string(28, ' ') + "- 00000000: 48" +
               std::string(11, ' ') + "H\n"},

    // Names: standard input and output, and what a name shows in a comment.
    {.name = "standard input, named or not", .args = {"-", "-"}, .input = HELLO,
     .output = header("standard input", "14 bytes", 0, "FILE") + HELLO_LINES},
    {.name = "output file", .args = {"h.bin", "h.qvrl"}, .files = {file("h.bin", HELLO)},
     .after = {file("h.qvrl", header("h.bin", "14 bytes", 0) + HELLO_LINES)}},
    {.name = "options after the names", .args = {"a.bin", "-c", "1"}, .files = {file("a.bin", "a")},
     .output = header("a.bin", "1 byte", 0) + "01100001 - 00000000: 61  a\n"},
    {.name = "a line feed in a name cannot end the comment", .args = {"a\nb"}, .files = {file("a\nb", "a")},
     .output = "- qvrlt-dump of a\\nb: 1 byte from offset 0 (0x0)\n"
               "- write back: translate to range.bin with qvrlt, check it holds 1 byte, then run\n"
               "- dd if=range.bin of='a\\nb' bs=1 seek=0 conv=notrunc\n"
               "01100001" + std::string(28, ' ') + "- 00000000: 61" + std::string(11, ' ') + "a\n"},
    {.name = "a name with blanks, quotes and a backslash", .args = {"it's a\\b"}, .files = {file("it's a\\b", "")},
     .output = "- qvrlt-dump of it's a\\\\b: 0 bytes from offset 0 (0x0)\n"
               "- write back: translate to range.bin with qvrlt, check it holds 0 bytes, then run\n"
               "- dd if=range.bin of='it'\\''s a\\\\b' bs=1 seek=0 conv=notrunc\n"},
    {.name = "a name beginning with a dash after --", .args = {"--", "-x"}, .files = {file("-x", "")},
     .output = header("-x", "0 bytes", 0)},

    // Help and version.
    {.name = "version", .args = {"--version"}, .output = "qvrlt-dump 1.0\n"},

    // Usage: status 1, nothing read or written.
    {.name = "unknown option", .args = {"-x", "a.bin"}, .errors = usage("invalid option -- 'x'"), .status = 1},
    {.name = "unknown long option", .args = {"--colour"}, .errors = usage("unrecognized option '--colour'"),
     .status = 1},
    {.name = "value for an option that takes none", .args = {"--plain=yes"},
     .errors = usage("option '--plain' doesn't allow an argument"), .status = 1},
    {.name = "option without its value", .args = {"-s"}, .errors = usage("option requires an argument -- 's'"),
     .status = 1},
    {.name = "long option without its value", .args = {"--length"},
     .errors = usage("option '--length' requires an argument"), .status = 1},
    {.name = "columns zero", .args = {"-c", "0", "a.bin"}, .errors = usage("invalid bytes per line: '0' (1 to 256)"),
     .status = 1},
    {.name = "columns too many", .args = {"-c", "257"}, .errors = usage("invalid bytes per line: '257' (1 to 256)"),
     .status = 1},
    {.name = "columns not a number", .args = {"-c", "4x"}, .errors = usage("invalid bytes per line: '4x' (1 to 256)"),
     .status = 1},
    {.name = "offset not a number", .args = {"-s", "0x"}, .errors = usage("invalid offset: '0x'"), .status = 1},
    {.name = "offset from the end without a number", .args = {"-s", "--5"}, .errors = usage("invalid offset: '--5'"),
     .status = 1},
    {.name = "offset too large", .args = {"-s", "18446744073709551616"},
     .errors = usage("invalid offset: '18446744073709551616'"), .status = 1},
    {.name = "negative length", .args = {"-l", "-1"}, .errors = usage("invalid length: '-1'"), .status = 1},
    {.name = "octal is not read", .args = {"-l", "0o7"}, .errors = usage("invalid length: '0o7'"), .status = 1},
    {.name = "columns with plain", .args = {"--plain", "-c", "4", "a.bin"}, .files = {file("a.bin", "a")},
     .errors = usage("-c cannot be used with --plain"), .status = 1},
    {.name = "three names", .args = {"a.bin", "o.qvrl", "x"}, .files = {file("a.bin", "a")},
     .errors = usage("extra operand 'x'"), .status = 1, .absent = {"o.qvrl"}},
    {.name = "control characters in a bad value are escaped", .args = {"-s", "1\x1b[2J"},
     .errors = usage("invalid offset: '1\\x1b[2J'"), .status = 1},

    // Input and output failures: status 2, and no output file left.
    {.name = "missing input", .args = {"none", "o.qvrl"}, .errors = failure("none: No such file or directory"),
     .status = 2, .absent = {"o.qvrl"}},
    {.name = "directory input", .args = {"d", "o.qvrl"}, .files = {dir("d")}, .errors = failure("d: Is a directory"),
     .status = 2, .absent = {"o.qvrl"}},
    {.name = "seek past the end", .args = {"-s", "15", "h.bin", "o.qvrl"}, .files = {file("h.bin", HELLO)},
     .errors = failure("h.bin: offset 15 is past the end of the input (14 bytes)"), .status = 2, .absent = {"o.qvrl"}},
    {.name = "seek from the end past the start", .args = {"-s", "-15", "h.bin", "o.qvrl"},
     .files = {file("h.bin", HELLO)}, .errors = failure("h.bin: -s -15 starts before the input (14 bytes)"),
     .status = 2, .absent = {"o.qvrl"}},
    {.name = "a failed run leaves an existing output alone", .args = {"-s", "2", "a.bin", "o.qvrl"},
     .files = {file("a.bin", "a"), file("o.qvrl", "kept")},
     .errors = failure("a.bin: offset 2 is past the end of the input (1 byte)"), .status = 2},
    {.name = "output is the input", .args = {"a.bin", "./a.bin"}, .files = {file("a.bin", "a")},
     .errors = failure("./a.bin: is the input file"), .status = 2},
    {.name = "output is a link to the input", .args = {"a.bin", "l.qvrl"},
     .files = {file("a.bin", "a"), soft_link("l.qvrl", "a.bin")}, .errors = failure("l.qvrl: is the input file"),
     .status = 2},
    {.name = "output is a hard link to the input", .args = {"a.bin", "h.qvrl"},
     .files = {file("a.bin", "a"), hard_link("h.qvrl", "a.bin")}, .errors = failure("h.qvrl: is the input file"),
     .status = 2},
    {.name = "output in a missing directory", .args = {"a.bin", "no/o.qvrl"}, .files = {file("a.bin", "a")},
     .errors = failure("no/o.qvrl: No such file or directory"), .status = 2},
    {.name = "output is a directory", .args = {"a.bin", "d"}, .files = {file("a.bin", "a"), dir("d")},
     .errors = failure("d: Is a directory"), .status = 2},
    {.name = "full disk", .args = {"a.bin", "/dev/full"}, .files = {file("a.bin", "a")},
     .errors = failure("/dev/full: No space left on device"), .status = 2},
};
// clang-format on

}  // namespace

// Short rows are padded so that the later columns line up. A byte takes nine characters in the
// binary part and three in the hex part. At four a line the binary part is 36 wide: two bytes fill
// 17, leaving 19 blanks, and one byte fills 8, leaving 28. The hex part with its gap is 13 wide,
// so two bytes leave 8 blanks and one leaves 11. At three a line the widths are 27 and 10. Inputs
// holding a zero byte need the `s` suffix, since a plain literal would end at that byte when made
// into a string.
QVRLT_CASES(Dump, cases)
