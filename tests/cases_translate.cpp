// Translation of sources into bytes: notation, positions, errors, traces and faults of the file system.
#include "blackbox.h"
#include "expect.h"

using namespace qvrlt_test;

namespace {

// Gives the traces of one completed byte, so a source of several whole bytes needs one call for
// each, with its own position. Both numbers count from 1 and name the place of the eighth digit,
// not the place after it: a first line of eight digits gives (1, 8), while the closing traces that
// follow stand at (2, 1) once the line feed has been read. Blanks and comments take up columns as
// well; in "01 x" the x is at column 4, so digits spread over a line move the column past 8. Fewer
// than eight digits produce none of these traces.
std::string byte_traces(int line, int column) {
  // The three carry the same position because the reader moves on only after the byte has been
  // pushed and reset. Their order is part of what a case expects, since they are joined into one
  // text: the announcement, the confirmation, then the reset. When the output is standard output,
  // whether named as /dev/stdout, through a link to /proc/self/fd/1 or as ../io/stdout, the same
  // text is expected in `errors` instead of `output`, and `output` then holds just the data, a
  // single "A". A trace left there would end up among the translated bytes.
  return trace("Byte full. Pushing byte to output file.", line, column) + trace("Byte push done.", line, column) +
         trace("Byte and position reset.", line, column);
}

// Builds the body of a comment out of 255 different bytes, leaving out the one character that
// would end it: a line feed for a line comment, "#" for a block comment. The line comment
// therefore contains "#", "(", "*", ";" and digits without effect, and the block comment contains
// a line feed and "-". If "#" were kept in the block comment, it would end at byte 35 and the
// letters further on would be rejected with status 200. `left_out` has to be an ASCII character:
// where char is signed, '\xff' is -1 after promotion and matches none of the values 0 to 255.
std::string all_bytes_but(char left_out) {
  // A std::string is used because the first byte added is NUL and must count as content, which
  // text that ends at its terminator could not express. In the case that calls this twice, the
  // pieces before the digits add up to 1 + 255 + 2 + 255 + 1 = 514 bytes: "-", the first body,
  // "\n#", the second body and the closing "#". Only the digits after them are translated, so the
  // expected output is the single byte "A".
  std::string bytes;
  // The counter is an int because an eight-bit char could not reach 256: an unsigned one would
  // wrap from 255 to 0 and the loop would not end, and a signed one stops at 127. Values run
  // upwards, so for '\n' the result is 0 to 9 followed by 11 to 255, and for '#' it is 0 to 34
  // followed by 36 to 255. The cast turns 128 to 255 into the char with the same bit pattern, 255
  // becoming '\xff', so the bytes are the same whether char is signed or not.
  for (int value = 0; value < 256; ++value)
    if (value != left_out) bytes.push_back(static_cast<char>(value));
  // The length, 255 for an ASCII `left_out`, travels with the string and is all that marks its
  // end. Passing the result on as a plain character pointer would lose everything, since byte 0
  // comes first and the text would look empty. The case with a NUL in the source meets the same
  // problem and gives the length by hand, std::string("0\0", 2), because the literal alone would
  // become just "0". There the NUL takes up a column and is rejected at column 2, while inside
  // these comments it is skipped like the bytes around it.
  return bytes;
}

const std::string UNCLOSED =
    "Unclosed label definition found in file: \"Input File or Label Definition Location File?\".";

// One case to an entry, laid out by hand.
// clang-format off
const std::vector<Case> cases = {
    // The notation.
    {.name = "one byte", .args = {"a.qvrl"}, .files = {file("a.qvrl", A)}, .after = {file("output.bin", "A")}},
    {.name = "byte split by comments and lines", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "0100 # high half,\nthen # 0001\n")}, .after = {file("output.bin", "A")}},
    {.name = "layout and both comments", .args = {"a.qvrl"},
     .files = {file("a.qvrl", " \t0 1\t0-comment 0101\n 0 0 0 0 0 1 # 111\n111 # 1 0 1 0 1 0 1 0\n")},
     .after = {file("output.bin", "@\xd5")}},
    {.name = "ninth bit dropped", .args = {"a.qvrl"}, .files = {file("a.qvrl", "010000011")},
     .after = {file("output.bin", "A")}},
    {.name = "seven bits give an empty file", .args = {"a.qvrl"}, .files = {file("a.qvrl", "0100000")},
     .after = {file("output.bin", "")}},
    {.name = "empty source gives an empty file", .args = {"a.qvrl"}, .files = {file("a.qvrl", "")},
     .after = {file("output.bin", "")}},
    {.name = "definitions give nothing where they stand", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "0100(x)1111 -# 0000;0001\n")}, .after = {file("output.bin", "A")}},
    {.name = "semicolon in a comment ends a skipped definition", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "(x) - ; 01000001\n")}, .after = {file("output.bin", "A")}},
    {.name = "line comment at the end without line feed", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "01000001 - done")}, .after = {file("output.bin", "A")}},
    {.name = "end of input ends a block comment", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "01000001 # never closed 0101")}, .after = {file("output.bin", "A")}},
    // std::string first: GCC 12 warns falsely (-Wrestrict) on a literal joined in front of a string here.
    {.name = "every byte value as a comment", .args = {"a.qvrl"},
     .files = {file("a.qvrl", std::string("-") + all_bytes_but('\n') + "\n#" + all_bytes_but('#') + "#" + A)},
     .after = {file("output.bin", "A")}},
    {.name = "long line of one digit", .args = {"a.qvrl"}, .files = {file("a.qvrl", repeat("1", 3 << 20))},
     .after = {file("output.bin", repeat("\xff", 3 << 17))}},
    {.name = "large source crossing buffers", .args = {"a.qvrl"},
     .files = {file("a.qvrl", repeat("0100 0001\n0100001 0\n", 200000))}, .after = {file("output.bin", repeat("AB", 200000))}},

    // Characters the notation rejects, with their positions.
    {.name = "letter after digits and a blank", .args = {"a.qvrl"}, .files = {file("a.qvrl", "01 x")},
     .output = unrecognized(1, 4, "x"), .status = 200, .absent = {"output.bin"}, .error_in = in("a.qvrl")},
    {.name = "letter after a same line comment", .args = {"a.qvrl"}, .files = {file("a.qvrl", "0#ab#y")},
     .output = unrecognized(1, 6, "y"), .status = 200, .absent = {"output.bin"}, .error_in = in("a.qvrl")},
    {.name = "first character after a line feed", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "01000001\n0100 # a\nb # 0001\n2")}, .output = unrecognized(4, 1, "2"), .status = 200,
     .absent = {"output.bin"}, .error_in = in("a.qvrl")},
    {.name = "position after a line comment", .args = {"a.qvrl"}, .files = {file("a.qvrl", "- comment\n  z")},
     .output = unrecognized(2, 3, "z"), .status = 200, .error_in = in("a.qvrl")},
    {.name = "position after a skipped definition", .args = {"a.qvrl"}, .files = {file("a.qvrl", "(ab)\n01;@")},
     .output = unrecognized(2, 4, "@"), .status = 200, .error_in = in("a.qvrl")},
    {.name = "carriage return", .args = {"a.qvrl"}, .files = {file("a.qvrl", "01000001\r\n")},
     .output = unrecognized(1, 9, "\r"), .status = 200, .absent = {"output.bin"}},
    {.name = "byte 255 is a character like any other", .args = {"a.qvrl"}, .files = {file("a.qvrl", "01\xff")},
     .output = unrecognized(1, 3, "\xff"), .status = 200, .error_in = in("a.qvrl")},
    {.name = "NUL byte shows as an empty text", .args = {"a.qvrl"}, .files = {file("a.qvrl", std::string("0\0", 2))},
     .output = unrecognized(1, 2, ""), .status = 200},
    {.name = "closing parenthesis", .args = {"a.qvrl"}, .files = {file("a.qvrl", ")")}, .output = unrecognized(1, 1, ")"),
     .status = 200, .error_in = in("a.qvrl")},
    {.name = "error deletes the output written so far", .args = {"a.qvrl"},
     .files = {file("a.qvrl", repeat(A, 300000) + "x")}, .output = unrecognized(300001, 1, "x"), .status = 200,
     .absent = {"output.bin"}, .error_in = in("a.qvrl")},
    {.name = "error empties and removes an existing output", .args = {"a.qvrl", "-o", "old.bin"},
     .files = {file("a.qvrl", "9"), file("old.bin", "keep?")}, .output = unrecognized(1, 1, "9"), .status = 200,
     .absent = {"old.bin"}},

    // Definitions while translating.
    {.name = "unclosed definition", .args = {"a.qvrl"}, .files = {file("a.qvrl", "(ab")},
     .output = "Ln 1, col 4: " + UNCLOSED + "\t(Error Code: 308)\n", .status = 52, .absent = {"output.bin"},
     .error_in = in("a.qvrl")},
    {.name = "unclosed definition after a line feed", .args = {"a.qvrl"}, .files = {file("a.qvrl", "(ab)\n0101\n")},
     .output = "Ln 3, col 1: " + UNCLOSED + "\t(Error Code: 308)\n", .status = 52, .error_in = in("a.qvrl")},
    {.name = "parenthesis inside a skipped definition", .args = {"a.qvrl"}, .files = {file("a.qvrl", "(a)0(b")},
     .output = "Ln 1, col 5: Cannot define labels inside of label definitions.\t(Error Code: 302)\n", .status = 46,
     .absent = {"output.bin"}, .error_in = in("a.qvrl")},
    {.name = "parenthesis in a skipped identifier", .args = {"a.qvrl"}, .files = {file("a.qvrl", "((")},
     .output = "Ln 1, col 2: Cannot define labels inside of label definitions.\t(Error Code: 302)\n", .status = 46,
     .error_in = in("a.qvrl")},

    // Monitoring.
    {.name = "monitor eight digits", .args = {"--monitor", "a.qvrl"}, .files = {file("a.qvrl", A)},
     .output = opening() + byte_traces(1, 8) + closing(2, 1) + trace("Process complete.", 2, 1),
     .after = {file("output.bin", "A")}},
    {.name = "monitor after the source name", .args = {"a.qvrl", "--monitor"}, .files = {file("a.qvrl", "")},
     .output = opening() + closing(1, 1) + trace("Process complete.", 1, 1), .after = {file("output.bin", "")}},
    {.name = "monitor comments and definitions", .args = {"--monitor", "a.qvrl"},
     .files = {file("a.qvrl", "-x\n#\n#(a)1;")},
     .output = opening() + trace("Single line comment detected.", 1, 1) + trace("Multi-line comment detected.", 2, 1) +
               trace("Multi-line comment ended.", 3, 1) + trace("Ignoring label definition.", 3, 2) +
               trace("End of label definition.", 3, 6) + closing(3, 7) + trace("Process complete.", 3, 7),
     .after = {file("output.bin", "")}},
    {.name = "monitor unclosed block comment", .args = {"--monitor", "a.qvrl"}, .files = {file("a.qvrl", "#ab")},
     .output = opening() + trace("Multi-line comment detected.", 1, 1) + trace("Multi-line comment ended.", 1, 4) +
               closing(1, 4) + trace("Process complete.", 1, 4),
     .after = {file("output.bin", "")}},
    {.name = "monitor rejected character", .args = {"--monitor", "a.qvrl"}, .files = {file("a.qvrl", "0\n a")},
     .output = opening() + trace("Caught unrecognized character.", 2, 2) + unrecognized(2, 2, "a"), .status = 200,
     .absent = {"output.bin"}},
    {.name = "monitor definition errors", .args = {"--monitor", "a.qvrl"}, .files = {file("a.qvrl", "(a(")},
     .output = opening() + trace("Ignoring label definition.", 1, 1) +
               trace("Caught label definition inside of label definition.", 1, 3) +
               "Ln 1, col 3: Cannot define labels inside of label definitions.\t(Error Code: 302)\n",
     .status = 46, .absent = {"output.bin"}},
    {.name = "monitor missing input", .args = {"--monitor", "missing"},
     .output = trace("Opening input and output files.", 1, 1) + trace("Successfully opened output file!", 1, 1) +
               cannot_open_input("missing"),
     .status = 146, .absent = {"output.bin"}},

    // Files that cannot be used.
    {.name = "missing input leaves no output", .args = {"missing.qvrl"},
     .output = cannot_open_input("missing.qvrl"), .status = 146,
     .absent = {"output.bin"}},
    {.name = "directory as input", .args = {"d"}, .files = {dir("d")},
     .output = cannot_open_input("d"), .status = 146, .absent = {"output.bin"}},
    {.name = "output in a missing directory", .args = {"a.qvrl", "-o", "no/such.bin"}, .files = {file("a.qvrl", A)},
     .output = cannot_open_output("no/such.bin"), .status = 145},
    {.name = "output is a directory", .args = {"a.qvrl", "-o", "d.bin"}, .files = {file("a.qvrl", A), dir("d.bin")},
     .output = cannot_open_output("d.bin"), .status = 145},
    {.name = "output refused before the missing input is looked at", .args = {"missing", "-o", "d.bin"},
     .files = {dir("d.bin")}, .output = cannot_open_output("d.bin"), .status = 145},
    {.name = "output is the input", .args = {"a.qvrl", "-o", "./a.qvrl"}, .files = {file("a.qvrl", A)},
     .output = cannot_open_output("./a.qvrl"), .status = 145},
    {.name = "output is a symbolic link to the input", .args = {"a.qvrl", "-o", "l.bin"},
     .files = {file("a.qvrl", A), soft_link("l.bin", "a.qvrl")},
     .output = cannot_open_output("l.bin"), .status = 145},
    {.name = "output is a hard link to the input", .args = {"a.qvrl", "-o", "h.bin"},
     .files = {file("a.qvrl", A), hard_link("h.bin", "a.qvrl")},
     .output = cannot_open_output("h.bin"), .status = 145,
     .after = {file("h.bin", A)}},
    {.name = "missing input named as the output", .args = {"-i", "x.bin", "-o", "x.bin"},
     .output = cannot_open_output("x.bin"), .status = 145, .absent = {"x.bin"}},
    {.name = "full disk keeps the link to the device", .args = {"a.qvrl", "-o", "full.bin"},
     .files = {file("a.qvrl", A), soft_link("full.bin", "/dev/full")},
     .output = unsuccessful("translate()"), .status = 144},
    {.name = "full disk after many bytes", .args = {"a.qvrl", "-o", "full.bin"},
     .files = {file("a.qvrl", repeat(A, 3 << 20)), soft_link("full.bin", "/dev/full")},
     .output = unsuccessful("translate()"), .status = 144},
    {.name = "output through a link to a file is written there", .args = {"a.qvrl", "-o", "l.bin"},
     .files = {file("a.qvrl", A), file("t.bin", "old"), soft_link("l.bin", "t.bin")}, .after = {file("t.bin", "A")}},

    // What an error may undo: the named file, or one this run made; never a link, a device or another name.
    {.name = "error keeps an output link and empties the file it wrote into", .args = {"a.qvrl", "-o", "l.bin"},
     .files = {file("a.qvrl", repeat(A, 1 << 20) + "x"), file("t.bin", "old"), soft_link("l.bin", "t.bin")},
     .output = unrecognized((1 << 20) + 1, 1, "x"), .status = 200, .after = {file("t.bin", "")}},
    {.name = "error removes the file made behind a dangling link", .args = {"a.qvrl", "-o", "l.bin"},
     .files = {file("a.qvrl", repeat(A, 1 << 20) + "x"), soft_link("l.bin", "new.bin")},
     .output = unrecognized((1 << 20) + 1, 1, "x"), .status = 200, .absent = {"new.bin"}},
    {.name = "dangling link gets its file", .args = {"a.qvrl", "-o", "l.bin"},
     .files = {file("a.qvrl", A), soft_link("l.bin", "new.bin")}, .after = {file("new.bin", "A")}},
    {.name = "error empties another name of the output", .args = {"a.qvrl", "-o", "o.bin"},
     .files = {file("a.qvrl", repeat(A, 1 << 20) + "x"), file("o.bin", "old"), hard_link("h.bin", "o.bin")},
     .output = unrecognized((1 << 20) + 1, 1, "x"), .status = 200, .after = {file("h.bin", "")},
     .absent = {"o.bin"}},
    {.name = "error keeps a link to a device", .args = {"a.qvrl", "-o", "./nl"},
     .files = {file("a.qvrl", "0x"), soft_link("nl", "/dev/null")}, .output = unrecognized(1, 2, "x"), .status = 200},
    {.name = "device output is written and never removed", .args = {"a.qvrl", "-o", "/dev/./null"},
     .files = {file("a.qvrl", "0x")}, .output = unrecognized(1, 2, "x"), .status = 200},

    // Devices keep their names, without an extension.
    {.name = "dev null without a dot", .args = {"a.qvrl", "-o", "/dev/null"}, .files = {file("a.qvrl", A)}},
    {.name = "standard output named as the output", .args = {"a.qvrl", "-o", "/dev/stdout"},
     .files = {file("a.qvrl", A + A)}, .output = "AA"},
    {.name = "link to a device named without a dot", .args = {"a.qvrl", "-o", "sink"},
     .files = {file("a.qvrl", A), soft_link("sink", "/dev/null")}},

    // With standard output as the output, messages go to standard error, so that none mixes into the data.
    {.name = "error with standard output as the output", .args = {"a.qvrl", "-o", "/dev/stdout"},
     .files = {file("a.qvrl", "0100000101000001x")}, .errors = unrecognized(1, 17, "x"), .status = 200},
    {.name = "traces with standard output as the output", .args = {"--monitor", "a.qvrl", "-o", "/dev/stdout"},
     .files = {file("a.qvrl", A)}, .output = "A",
     .errors = opening() + byte_traces(1, 8) + closing(2, 1) + trace("Process complete.", 2, 1)},
    {.name = "traces with standard output as the output through a link",
     .args = {"--monitor", "a.qvrl", "-o", "so.link"},
     .files = {file("a.qvrl", A), soft_link("so.link", "/proc/self/fd/1")}, .output = "A",
     .errors = opening() + byte_traces(1, 8) + closing(2, 1) + trace("Process complete.", 2, 1)},
    {.name = "traces with the file of standard output named as the output",
     .args = {"--monitor", "a.qvrl", "-o", "../io/stdout"}, .files = {file("a.qvrl", A)}, .output = "A",
     .errors = opening() + byte_traces(1, 8) + closing(2, 1) + trace("Process complete.", 2, 1)},
    {.name = "missing input with standard output as the output", .args = {"none.qvrl", "-o", "/dev/fd/1"},
     .errors = cannot_open_input("none.qvrl"), .status = 146},

    // A label definition file named as the output is refused before it is emptied.
    {.name = "definition file as the output", .args = {"main.qvrl", "-o", "defs.qvrl"},
     .files = {file("main.qvrl", "*b@defs.qvrl*\n"), file("defs.qvrl", "(b)01000001;\n")},
     .output = cannot_open_output("defs.qvrl"), .status = 145},
    {.name = "definition file spelled otherwise as the output", .args = {"main.qvrl", "-o", "defs.qvrl", "--monitor"},
     .files = {file("main.qvrl", "0(x)*;- *\n* b @ . / l.qvrl *\n"), file("defs.qvrl", "(b)01000001;\n"),
               soft_link("l.qvrl", "defs.qvrl")},
     .output = trace("Opening input and output files.", 1, 1) +
               cannot_open_output("defs.qvrl"),
     .status = 145},
    {.name = "definition file named after an error as the output", .args = {"main.qvrl", "-o", "defs.qvrl"},
     .files = {file("main.qvrl", "x *b*  *b@defs.qvrl*"), file("defs.qvrl", "(b)01000001;\n")},
     .output = cannot_open_output("defs.qvrl"), .status = 145},
    {.name = "definition file named after other files as the output", .args = {"main.qvrl", "-o", "defs.qvrl"},
     .files = {file("main.qvrl", "*b@other.qvrl* *b@other.qvrl* *b@./defs.qvrl*"), file("other.qvrl", "(b)01000010;"),
               file("defs.qvrl", "(b)01000001;\n")},
     .output = cannot_open_output("defs.qvrl"), .status = 145, .after = {file("defs.qvrl", "(b)01000001;\n")}},
    {.name = "definition path in comments and definitions is no expansion", .args = {"main.qvrl", "-o", "defs.qvrl"},
     .files = {file("main.qvrl", "- *b@defs.qvrl*\n#*b@defs.qvrl*#(x)*b@defs.qvrl*;01000001"),
               file("defs.qvrl", "(b)01000001;\n")},
     .after = {file("defs.qvrl", "A")}},
    // Past the reading buffers: the expansion last in the source, or only "*"s in comments and definitions.
    {.name = "definition file expanded far into a long source as the output", .args = {"main.qvrl", "-o", "defs.qvrl"},
     .files = {file("main.qvrl", repeat("01000001 - *b@defs.qvrl*\n", 10000) + "(x) *b@defs.qvrl* ;" +
                                     repeat("01000001\n", 20000) + "#*b@defs.qvrl*#*b@defs.qvrl*"),
               file("defs.qvrl", "(b)01000001;\n")},
     .output = cannot_open_output("defs.qvrl"), .status = 145, .after = {file("defs.qvrl", "(b)01000001;\n")}},
    {.name = "definition paths only in comments and definitions of a long source", .args = {"main.qvrl", "-o", "defs.qvrl"},
     .files = {file("main.qvrl", repeat("01000001 - *b@defs.qvrl*\n", 10000) + "(x) *b@defs.qvrl* ;" +
                                     repeat("01000001\n", 20000) + "#*b@defs.qvrl*#"),
               file("defs.qvrl", "(b)01000001;\n")},
     .after = {file("defs.qvrl", repeat("A", 30000))}},
    {.name = "new output named as a definition file", .args = {"main.qvrl", "-o", "new.qvrl"},
     .files = {file("main.qvrl", "*b@new.qvrl*")},
     .output = "Ln 1, col 1: Could not find label definition in file: \"new.qvrl\".\t(Error Code: 306)\n", .status = 50,
     .absent = {"new.qvrl"}},
};
// clang-format on

}  // namespace

QVRLT_CASES(Translate, cases)
