// qvrlt-dump: its lines and header, options, ranges, and the exact message and status of every failure.
#include <sstream>

#include "blackbox.h"

using namespace qvrlt_test;
using namespace std::string_literals;

namespace {

// Checks qvrlt-dump through a table of rows, each giving arguments and files and the exact text,
// status and files that must result. The expected text is composed: these 14 bytes make three
// lines of four and one of two, `header` supplies the three comment lines above them, and
// `hello_dump` joins both and edits the result to feed the write-back rows. Statuses sort the
// failures: 1 for a bad command line or a dump refused, 2 for reading or writing, 3 for a file
// that changed. Constants are initialized from top to bottom, so each stands above those built
// from it.
const std::string HELLO = "Hello, world!\n";

// The lines of HELLO at the default width; the comment after "- " is what `xxd -g1 -c4` prints.
const std::string HELLO_LINES =
    "01001000 01100101 01101100 01101100 - 00000000: 48 65 6c 6c  Hell\n"
    "01101111 00101100 00100000 01110111 - 00000004: 6f 2c 20 77  o, w\n"
    "01101111 01110010 01101100 01100100 - 00000008: 6f 72 6c 64  orld\n"
    "00100001 00001010" +
    std::string(19, ' ') + "- 0000000c: 21 0a" + std::string(8, ' ') + "!.\n";

// Gives lowercase digits with no prefix and no padding, so a caller adds "0x" itself: 12 gives
// "c", which `header` shows as "(0xc)", and 0 gives "0". The eight-digit offsets in the comments
// of dump lines are padded, so they are written out in the rows and do not come from here.
std::string hex(int value) {
  std::ostringstream digits;
  digits << std::hex << value;
  return digits.str();
}

// The header of a range whose length is known; `into` is what its dd command writes, `dump` the dump's own name.
std::string header(const std::string& name, const std::string& length, int start, const std::string& into = "",
                   const std::string& dump = "DUMP") {
  // The start appears in decimal twice, in the first line and in dd's seek, and once in hex. The
  // "B" after the seek makes dd count bytes and not blocks of bs: seek=12B starts at byte 12,
  // where seek=12 with bs=64K would start at 786432. For a range of 5 bytes from offset 7 the
  // first line therefore ends "5 bytes from offset 7 (0x7)" and the dd line holds "seek=7B".
  // conv=notrunc is there because dd would otherwise cut the file off at the seek position before
  // writing.
  const std::string at = std::to_string(start);
  // `length` carries its unit, so the caller chooses between "1 byte" and "2 bytes". An empty
  // `into` means that dd writes to the file dumped; standard input has no such file, and its row
  // passes "FILE". Names go in as given, neither escaped nor quoted. Rows that expect the dump of
  // a name needing either write their header by hand, because the two places then differ: a line
  // feed in the name a\nb reads a\\nb in the first line's literal and $'a\\nb' in the dd
  // command's.
  return "- qvrlt-dump of " + name + ": " + length + " from offset " + at + " (0x" + hex(start) + ")\n" +
         "- write back: qvrlt-dump -r " + dump + "; without it, translate to range.bin with qvrlt, check it holds " +
         length + ", then run\n" + "- dd if=range.bin of=" + (into.empty() ? name : into) + " bs=64K seek=" + at +
         "B conv=notrunc\n";
}

// Standard error is compared whole, so the prefix and the closing line feed belong to the
// expectation, and a second message would fail the row. It serves statuses 1, 2 and 3 alike, as
// the status is a field of its own. What a successful write-back reports, such as `WROTE_J` or
// "nothing to write", has no prefix and is not built here.
std::string failure(const std::string& message) { return "qvrlt-dump: " + message + "\n"; }

// HELLO's dump as qvrlt-dump writes it, with `from` replaced by `to` (once each); `name` is the file it shows.
std::string hello_dump(std::vector<std::pair<std::string, std::string>> edits = {}, const std::string& name = "h.bin") {
  std::string dump = header(name, "14 bytes", 0) + HELLO_LINES;
  for (const auto& [from, to] : edits) dump.replace(dump.find(from), from.size(), to);
  return dump;
}

// Turns 01001000, "H" or 0x48, into 01001010, "J" or 0x4a: one bit differs. The second byte, "e",
// is only there to pin the match and stays as it is. Only the digits change, while the comment on
// the line goes on showing 48 and "Hell". The write-back rows rely on that: the digits say what to
// write, and the comment says what the file held when it was dumped. Changing the hex in the
// comment is refused in a row of its own.
const std::pair<std::string, std::string> H_TO_J = {"01001000 01100101", "01001010 01100101"};
// The report of one changed run: its offset, the old bytes, the new ones and their count. The old
// bytes are those in the file now, not those in the dump: forced over "Hallo", the row expects "48
// 61 -> 4a 65 (2 bytes)", although the dump showed 65 for the second byte. Neighbouring changed
// bytes share a run, and separate ones get a line each. The offset is the one in the file written,
// so the row that uses -s 2 spells out its own text with 0x2.
const std::string WROTE_J = "0x0: 48 -> 4a (1 byte)\n";
// The header of a dump whose length was not known when it began: the count is left to a closing
// comment, "- end of the dump: N bytes". It serves here only as input to -r. The runner's standard
// input is a regular file, and the row that dumps it expects the count at the top. No file is
// named, so the rows using this header pass h.bin as the second operand. Without the closing count
// the dump is refused as incomplete, even though its lines are whole.
const std::string COUNTED_LATER_HEADER =
    "- qvrlt-dump of standard input: from offset 0 (0x0), counted on the last line\n"
    "- write back: qvrlt-dump -r DUMP; without it, translate to range.bin with qvrlt, check it holds the last "
    "line's count, then run\n- dd if=range.bin of=FILE bs=64K seek=0B conv=notrunc\n";
const std::string NOT_WHOLE = "its digits are not 8 for each byte its comment shows: digits were added or lost";

// The refusal of a line of digits and blanks that holds `digits`, not eight for each of its four bytes.
std::string wrong_digits(int line, int digits, const std::string& summary = "", int bytes = 4) {
  return failure("h.qvrl: line " + std::to_string(line) + ": " + std::to_string(digits) + " digits, not the " +
                 std::to_string(8 * bytes) + " of the " + std::to_string(bytes) +
                 " bytes its comment shows: digits were added or lost" + (summary.empty() ? "" : " (" + summary + ")"));
}
// A line for one byte at the default width, padded so that its comment stands where a full line's
// does. Each missing byte costs 9 columns of digits and 3 of hex: 3 * 9 + 1 gives the 28 blanks, 3
// * 3 + 2 the 11. For two bytes the same sums give 19 and 8. The full-disk row replaces its first
// 8 digits with 00000001: on Linux /dev/full reads as zero bytes, so the comment's 00 agrees with
// the file, and the changed bit makes a write necessary, which then fails.
const std::string ONE_ZERO_BYTE = "00000000" + std::string(28, ' ') + "- 00000000: 00" + std::string(11, ' ') + ".\n";
// Each letter tells which offset was reached: "a" fills 0 to 1023, "b" is at 1024, "c" fills 1025
// to 1999, and "d" is the last byte, at 2000, of 2001. So 1K must give "b", where 1000 would give
// "a", and 2kB must give "d", where 2048 would be past the end. 0x1B is 27 and gives "a", its B
// being a hex digit. A length of 1KiB from 2000 is cut to the one byte left.
const std::string SIZES = repeat("a", 1024) + "b" + repeat("c", 975) + "d";

// For faults in the command line: the message, then the hint on a second line. Status 1 alone does
// not tell these from a dump that -r refuses, which has the same status but no hint, so the hint
// is what the rows tell them apart by. Several of these rows name an a.bin or h.qvrl that they do
// not create: the option has to be refused before the file is opened, or the message would be "No
// such file or directory" with status 2.
std::string usage(const std::string& message) {
  return failure(message) + "Try 'qvrlt-dump --help' for more information.\n";
}

// One case to an entry, laid out by hand.
// clang-format off
const std::vector<Case> cases = {
    // The format.
    {.name = "default lines with the header", .args = {"h.bin"}, .files = {file("h.bin", HELLO)},
     .output = "- qvrlt-dump of h.bin: 14 bytes from offset 0 (0x0)\n"
               "- write back: qvrlt-dump -r DUMP; without it, translate to range.bin with qvrlt, check it holds 14 "
               "bytes, then run\n"
               "- dd if=range.bin of=h.bin bs=64K seek=0B conv=notrunc\n" + HELLO_LINES},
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
     .after = {file("h.qvrl", header("h.bin", "14 bytes", 0, "", "h.qvrl") + HELLO_LINES)}},
    {.name = "options after the names", .args = {"a.bin", "-c", "1"}, .files = {file("a.bin", "a")},
     .output = header("a.bin", "1 byte", 0) + "01100001 - 00000000: 61  a\n"},
    {.name = "a line feed in a name cannot end the comment", .args = {"a\nb"}, .files = {file("a\nb", "a")},
     .output = "- qvrlt-dump of a\\nb: 1 byte from offset 0 (0x0)\n"
               "- write back: qvrlt-dump -r DUMP; without it, translate to range.bin with qvrlt, check it holds 1 "
               "byte, then run\n"
               "- dd if=range.bin of=$'a\\nb' bs=64K seek=0B conv=notrunc\n"
               "01100001" + std::string(28, ' ') + "- 00000000: 61" + std::string(11, ' ') + "a\n"},
    {.name = "a name with blanks, quotes and a backslash", .args = {"it's a\\b"}, .files = {file("it's a\\b", "")},
     .output = "- qvrlt-dump of it's a\\\\b: 0 bytes from offset 0 (0x0)\n"
               "- write back: qvrlt-dump -r DUMP; without it, translate to range.bin with qvrlt, check it holds 0 "
               "bytes, then run\n"
               "- dd if=range.bin of='it'\\''s a\\b' bs=64K seek=0B conv=notrunc\n"},
    // bash's $'...' for a tab, a quote, a backslash and a byte that is not UTF-8; the dump's name quoted too.
    {.name = "names that need $'...' quoting", .args = {"t\t'\\\xff", "d q.qvrl"}, .files = {file("t\t'\\\xff", "")},
     .after = {file("d q.qvrl", "- qvrlt-dump of t\\x09'\\\\\\xff: 0 bytes from offset 0 (0x0)\n"
                                "- write back: qvrlt-dump -r 'd q.qvrl'; without it, translate to range.bin with "
                                "qvrlt, check it holds 0 bytes, then run\n"
                                "- dd if=range.bin of=$'t\\t\\'\\\\\\xff' bs=64K seek=0B conv=notrunc\n")}},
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

    // Writing back: the changed runs on standard error, the file patched in place.
    {.name = "write back one byte", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump({H_TO_J}))}, .errors = WROTE_J,
     .after = {file("h.bin", "Jello, world!\n")}},
    {.name = "dry run writes nothing", .args = {"--revert", "--dry-run", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump({H_TO_J}))},
     .errors = WROTE_J + "dry run: nothing written\n"},
    {.name = "a run a line of changed bytes",
     .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump({{"01101100 01101100 -", "01001100 01001100 -"},
                                                                  {"00100001 00001010", "00111111 00001010"}}))},
     .errors = "0x2: 6c 6c -> 4c 4c (2 bytes)\n0xc: 21 -> 3f (1 byte)\n", .after = {file("h.bin", "HeLLo, world?\n")}},
    {.name = "an unedited dump writes nothing", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump())},
     .errors = "h.bin: holds the dump's bytes already: nothing to write\n"},
    {.name = "written in place, through a hard link", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), hard_link("l.bin", "h.bin"), file("h.qvrl", hello_dump({H_TO_J}))},
     .errors = WROTE_J, .after = {file("h.bin", "Jello, world!\n"), file("l.bin", "Jello, world!\n")}},
    {.name = "edited dump from standard input", .args = {"-r", "-"}, .files = {file("h.bin", HELLO)},
     .input = hello_dump({H_TO_J}), .errors = WROTE_J, .after = {file("h.bin", "Jello, world!\n")}},
    {.name = "another file at another offset", .args = {"-r", "-s", "2", "h.qvrl", "o.bin"},
     .files = {file("h.bin", HELLO), file("o.bin", "xx" + HELLO), file("h.qvrl", hello_dump({H_TO_J}))},
     .errors = "0x2: 48 -> 4a (1 byte)\n", .after = {file("o.bin", "xxJello, world!\n")}},
    {.name = "a name that looks like the header's end", .args = {"-r", "h.qvrl"},
     .files = {file("x: 1 byte from offset 9", HELLO),
               file("h.qvrl", hello_dump({H_TO_J}, "x: 1 byte from offset 9"))},
     .errors = WROTE_J, .after = {file("x: 1 byte from offset 9", "Jello, world!\n")}},
    {.name = "a dump of standard input needs its file", .args = {"-r", "h.qvrl"},
     .files = {file("h.qvrl", hello_dump({H_TO_J}, "standard input"))},
     .errors = failure("h.qvrl: a dump of standard input: name the FILE to write it back into"), .status = 1},
    {.name = "a dump counted on its last line", .args = {"-r", "h.qvrl", "h.bin"},
     .files = {file("h.bin", HELLO),
               file("h.qvrl", COUNTED_LATER_HEADER + "01001010" + HELLO_LINES.substr(8) + "- end of the dump: 14 bytes\n")},
     .errors = WROTE_J, .after = {file("h.bin", "Jello, world!\n")}},
    {.name = "a dump without its closing count", .args = {"-r", "h.qvrl", "h.bin"},
     .files = {file("h.bin", HELLO), file("h.qvrl", COUNTED_LATER_HEADER + HELLO_LINES)},
     .errors = failure("h.qvrl: no closing count (\"- end of the dump: N bytes\"): the dump is incomplete"),
     .status = 1},

    // Writing back refuses, with status 1, a dump that is not whole, and changes nothing.
    {.name = "a digit added", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump({{"01101111 00101100", "001101111 00101100"}}))},
     .errors = wrong_digits(5, 33, "the translation holds 14 bytes and 1 bit left over, the range 14 bytes"),
     .status = 1},
    {.name = "a digit lost", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump({{"01101111 01110010", "0110111 01110010"}}))},
     .errors = wrong_digits(6, 31, "the translation holds 13 bytes and 7 bits left over, the range 14 bytes"),
     .status = 1},
    {.name = "a byte added", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump({{"01001000 01100101", "01001000 01001000 01100101"}}))},
     .errors = wrong_digits(4, 40, "the translation holds 15 bytes, the range 14 bytes"),
     .status = 1},
    {.name = "digits after the last byte", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump({{"00100001 00001010", "00100001 00001010 1"}}))},
     .errors = wrong_digits(7, 17, "the translation holds 14 bytes and 1 bit left over, the range 14 bytes", 2),
     .status = 1},
    {.name = "a digit moved to the next line keeps the length", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump({{"01101111 00101100", "001101111 00101100"},
                                                                  {"01101111 01110010", "1101111 01110010"}}))},
     .errors = wrong_digits(5, 33), .status = 1},
    // A line holding more than digits and blanks is checked by a translation that traces each byte.
    {.name = "a digit added beside a comment", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump({{"01101111 00101100", "#0# 01101111 001011000"}}))},
     .errors = failure("h.qvrl: line 5: " + NOT_WHOLE + " (the translation holds 14 bytes and 1 bit left over, "
                       "the range 14 bytes)"),
     .status = 1},
    {.name = "a digit moved beside a comment keeps the length", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump({{"01101111 00101100", "#1# 001101111 00101100"},
                                                                  {"01101111 01110010", "1101111 01110010"}}))},
     .errors = failure("h.qvrl: line 5: " + NOT_WHOLE), .status = 1},
    {.name = "comments and an expansion that keep every byte", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("d.qvrl", "(J)01001010;"),
               file("h.qvrl", hello_dump({{"01001000 01100101", "*J@d.qvrl* #1# 01100101"}}))},
     .errors = WROTE_J, .after = {file("h.bin", "Jello, world!\n")}},
    {.name = "a character translation rejects", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump({{"01001000", "0100x000"}}))},
     .errors = failure("h.qvrl: Ln 4, col 5: Unrecognized character: \"x\"."), .status = 1},
    {.name = "no header", .args = {"-r", "h.qvrl", "h.bin"}, .files = {file("h.bin", HELLO), file("h.qvrl", HELLO_LINES)},
     .errors = failure("h.qvrl: line 1: not the header qvrlt-dump writes (\"- qvrlt-dump of NAME: N bytes from offset N "
                       "(0xN)\")"),
     .status = 1},
    {.name = "a header cut short", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump().substr(0, hello_dump().find("- dd")))},
     .errors = failure("h.qvrl: the header's three comment lines are incomplete"), .status = 1},
    {.name = "an offset edited", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump({{"- 00000004:", "- 00000005:"}}))},
     .errors = failure("h.qvrl: line 5: the comment's offset 0x5 is not 0x4, where the line before ends: the comments "
                       "were edited"),
     .status = 1},
    {.name = "hex edited without its text", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump({{"48 65 6c 6c", "4a 65 6c 6c"}}))},
     .errors = failure("h.qvrl: line 4: the comment no longer reads as qvrlt-dump wrote it (offset, bytes in hex, text)"),
     .status = 1},
    {.name = "a line without its comment", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump({{" - 00000004: 6f 2c 20 77  o, w", ""}}))},
     .errors = failure("h.qvrl: line 5: no comment: each line of a dump shows its bytes in one"), .status = 1},
    {.name = "of two faults the comment's is said", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO),
               file("h.qvrl", hello_dump({{"01101111 00101100 00100000 01110111 - 00000004: 6f 2c 20 77  o, w", "oops"}}))},
     .errors = failure("h.qvrl: line 5: no comment: each line of a dump shows its bytes in one"), .status = 1},
    {.name = "the last line removed", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", HELLO), file("h.qvrl", hello_dump().substr(0, hello_dump().find("00100001 00001010")))},
     .errors = failure("h.qvrl: the comments show 12 bytes, the header 14 bytes: lines were added or removed"),
     .status = 1},
    {.name = "write back with dump options", .args = {"-r", "-c", "8", "h.qvrl"}, .errors = usage("-c cannot be used with -r"),
     .status = 1},
    {.name = "force without write back", .args = {"--force", "h.bin"}, .errors = usage("--force needs -r"), .status = 1},
    {.name = "dry run without write back", .args = {"-n", "h.bin"}, .errors = usage("-n needs -r"), .status = 1},

    // The file as it is now against the bytes the dump showed: status 3 unless --force.
    {.name = "the file changed since the dump", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", "Hallo, world!\n"), file("h.qvrl", hello_dump({H_TO_J}))},
     .errors = failure("h.bin: offset 0x1 holds 61, not the 65 the dump shows: the file changed since the dump "
                       "(--force writes anyway)"),
     .status = 3},
    {.name = "a changed file forced", .args = {"-r", "--force", "h.qvrl"},
     .files = {file("h.bin", "Hallo, world!\n"), file("h.qvrl", hello_dump({H_TO_J}))},
     .errors = "0x0: 48 61 -> 4a 65 (2 bytes)\n", .after = {file("h.bin", "Jello, world!\n")}},
    {.name = "the file shorter than the range", .args = {"-r", "h.qvrl"},
     .files = {file("h.bin", "Hello"), file("h.qvrl", hello_dump({H_TO_J}))},
     .errors = failure("h.bin: ends at offset 0x5, before the range's end at 0xe: the file changed since the dump "
                       "(--force writes the range, extending it)"),
     .status = 3},
    {.name = "a shorter file forced", .args = {"-r", "--force", "h.qvrl"},
     .files = {file("h.bin", "Hello"), file("h.qvrl", hello_dump({H_TO_J}))},
     .errors = WROTE_J + "0x5: past the end -> 2c 20 77 6f 72 6c 64 21 0a (9 bytes)\n",
     .after = {file("h.bin", "Jello, world!\n")}},
    {.name = "a long run shown in part", .args = {"-r", "--force", "h.qvrl", "z.bin"},
     .files = {file("z.bin", std::string(14, 'z')), file("h.qvrl", hello_dump())},
     .errors = "0x0: 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a -> 48 65 6c 6c 6f 2c 20 77 6f 72 6c 64 21 0a (14 bytes)\n",
     .after = {file("z.bin", HELLO)}},

    // Writing back fails with status 2 when reading or writing does.
    {.name = "the dump is the file", .args = {"-r", "h.qvrl", "h.qvrl"}, .files = {file("h.qvrl", hello_dump())},
     .errors = failure("h.qvrl: is the dump itself"), .status = 2},
    {.name = "the dumped file is gone", .args = {"-r", "h.qvrl"}, .files = {file("h.qvrl", hello_dump())},
     .errors = failure("h.bin: No such file or directory"), .status = 2},
    {.name = "the dump is missing", .args = {"-r", "none.qvrl"}, .errors = failure("none.qvrl: No such file or directory"),
     .status = 2},
    {.name = "write back to a full disk", .args = {"-r", "z.qvrl"},
     .files = {file("z.qvrl", header("/dev/full", "1 byte", 0) + "00000001" + ONE_ZERO_BYTE.substr(8))},
     .errors = failure("/dev/full: writing at 0x0: No space left on device"), .status = 2},

    // Sizes with suffixes, as head and dd read them.
    {.name = "seek in KiB", .args = {"--plain", "-s", "1K", "-l", "1", "s.bin"}, .files = {file("s.bin", SIZES)},
     .output = "01100010\n"},
    {.name = "seek in kB", .args = {"--plain", "-s", "2kB", "-l", "1", "s.bin"}, .files = {file("s.bin", SIZES)},
     .output = "01100100\n"},
    {.name = "length in KiB", .args = {"--plain", "-s", "2000", "-l", "1KiB", "s.bin"}, .files = {file("s.bin", SIZES)},
     .output = "01100100\n"},
    {.name = "a suffix is no hex digit", .args = {"--plain", "-s", "0x1B", "-l", "1", "s.bin"},
     .files = {file("s.bin", SIZES)}, .output = "01100001\n"},
    {.name = "seek in MiB past the end", .args = {"-s", "1M", "s.bin"}, .files = {file("s.bin", SIZES)},
     .errors = failure("s.bin: offset 1048576 is past the end of the input (2001 bytes)"), .status = 2},
    {.name = "no b suffix", .args = {"-l", "1b"}, .errors = usage("invalid length: '1b'"), .status = 1},
    {.name = "no suffix after hex", .args = {"-l", "0x1K"}, .errors = usage("invalid length: '0x1K'"), .status = 1},
    {.name = "a suffix too large", .args = {"-s", "18446744073709551615K"},
     .errors = usage("invalid offset: '18446744073709551615K'"), .status = 1},
    {.name = "a suffix alone", .args = {"-s", "K"}, .errors = usage("invalid offset: 'K'"), .status = 1},
};
// clang-format on

}  // namespace

// Makes each row a test of its own, named after the row: "seek in KiB" runs as
// Dump.Case/seek_in_KiB. gtest stops at a duplicate, so a new row's name must differ from the
// others even after its blanks and signs have become underscores. Where QVRLT_CASE_TABLES_ONLY is
// defined, the same line only stores the address of `cases` for other code to read, and no row
// runs. It stands last because it reads `cases`, which has to be declared, and in this file's
// order also built, before it.
QVRLT_CASES(Dump, cases)
