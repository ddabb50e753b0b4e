// Label definitions and expansions: lookup rules, positions in both files, errors and traces.
#include "blackbox.h"
#include "expect.h"

using namespace qvrlt_test;
using namespace std::string_literals;

namespace {

const std::string DEFS =
    "- definitions used by several sources\n"
    "(B) 1111;\n"
    "# (A) 0000; is only a comment #\n"
    "(A)\n 0001 # a ; in a comment does not end the body # \n;\n"
    "(mylabel)0001;\n";

// One case to an entry, laid out by hand.
// clang-format off
const std::vector<Case> cases = {
    {.name = "definition after the expansion in the same source", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "0100*A@*\n(A)0001;\n")}, .after = {file("output.bin", "A")}},
    {.name = "definition before the expansion in the same source", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "(A)0001;0100* A @ *\n")}, .after = {file("output.bin", "A")}},
    {.name = "definition in another file", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "0100*A@defs.qvrl*"), file("defs.qvrl", DEFS)}, .after = {file("output.bin", "A")}},
    {.name = "path with blanks and tabs removed", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "0100*A@ de fs\t.qvrl *"), file("defs.qvrl", DEFS)}, .after = {file("output.bin", "A")}},
    {.name = "path in a directory", .args = {"a.qvrl"},
     .files = {dir("lib"), file("lib/defs.qvrl", DEFS), file("a.qvrl", "0100*A@lib/defs.qvrl*")},
     .after = {file("output.bin", "A")}},
    {.name = "name with a blank matches", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "0100*my label@defs.qvrl*"), file("defs.qvrl", DEFS)},
     .after = {file("output.bin", "A")}},
    {.name = "names are case sensitive", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "0100*Mylabel@defs.qvrl*"), file("defs.qvrl", DEFS)},
     .output = at(8, 1, "Could not find label definition in file: \"defs.qvrl\".", 306), .status = 50,
     .absent = {"output.bin"}},
    {.name = "first matching definition wins", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*A@d*"), file("d", "(A)01000001;(A)01000010;")}, .after = {file("output.bin", "A")}},
    {.name = "definition found inside a non matching body", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*A@d*"), file("d", "(B)0 (A)01000001;")}, .after = {file("output.bin", "A")}},
    {.name = "empty name matches empty identifier", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "* @d*"), file("d", "(x)1;( )01000001;")}, .after = {file("output.bin", "A")}},
    {.name = "empty body adds nothing", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "0100*E@*0001\n(E);")}, .after = {file("output.bin", "A")}},
    {.name = "body bits join the bits around them", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "01*A@*1 *A@* *A@*\n(A)00000;")}, .after = {file("output.bin", "A\x00"s)}},
    {.name = "comment in a body runs to its line end", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*A@d*"), file("d", "(A)0100 - 1111 ;\n0001;")}, .after = {file("output.bin", "A")}},
    {.name = "same label many times", .args = {"a.qvrl"},
     .files = {file("a.qvrl", repeat("*A@d*\n", 1000)), file("d", "(A)01000001;")},
     .after = {file("output.bin", repeat("A", 1000))}},
    {.name = "many expansions with few open files allowed", .args = {"a.qvrl"},
     .files = {file("a.qvrl", repeat("*A@d.qvrl*\n", 100000)), file("d.qvrl", "(A)01000001;")},
     .after = {file("output.bin", repeat("A", 100000))}, .max_open_files = 32},

    // Positions after an expansion.
    {.name = "character after an expansion on the same line", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*A@defs.qvrl*x"), file("defs.qvrl", "(A)0101;")},
     .output = unrecognized(1, 14, "x"), .status = 200, .absent = {"output.bin"}},
    {.name = "character after an expansion whose name spans lines", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*A\n B@defs.qvrl*x"), file("defs.qvrl", "(A\nB)0101;")},
     .output = unrecognized(2, 14, "x"), .status = 200, .absent = {"output.bin"}},
    {.name = "line feed right after an expansion", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*A@*\nq\n(A);")}, .output = unrecognized(2, 1, "q"),
     .status = 200},

    // Malformed expansions, shown at the opening star.
    {.name = "unclosed expansion in the path", .args = {"a.qvrl"}, .files = {file("a.qvrl", "01*A@")},
     .output = at(1, 3, "Unclosed label expansion.", 303), .status = 47, .absent = {"output.bin"}},
    {.name = "unclosed expansion in the name", .args = {"a.qvrl"}, .files = {file("a.qvrl", "\n\n  *AB\n\n")},
     .output = at(3, 3, "Unclosed label expansion.", 303), .status = 47},
    {.name = "star before the at sign", .args = {"a.qvrl"}, .files = {file("a.qvrl", "\n *A\n*")},
     .output = at(2, 2, "No '@' character was found to specify label definition location.", 304), .status = 48,
     .absent = {"output.bin"}},
    {.name = "missing definition file", .args = {"a.qvrl"}, .files = {file("a.qvrl", "0*A@no file.qvrl*")},
     .output = at(1, 2, "Could not open label definition location file: \"nofile.qvrl\".", 305), .status = 49,
     .absent = {"output.bin"}},
    {.name = "definition path is a directory", .args = {"a.qvrl"}, .files = {file("a.qvrl", "*A@d*"), dir("d")},
     .output = at(1, 1, "Could not open label definition location file: \"d\".", 305), .status = 49},
    {.name = "definition path with a tilde is taken as it stands", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*A@~/d*")},
     .output = at(1, 1, "Could not open label definition location file: \"~/d\".", 305), .status = 49},
    {.name = "control characters in a path are exact bytes in a file", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*A@\033[2J\r*")},
     .output = at(1, 1, "Could not open label definition location file: \"\033[2J\r\".", 305), .status = 49},
    {.name = "definition path holding a NUL names no file", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*A@d\0x*"s), file("d", "(A)01000001;")},
     .output = at(1, 1, "Could not open label definition location file: \"d\0x\"."s, 305), .status = 49,
     .absent = {"output.bin"}},

    // Errors found in the definition file, shown at its positions.
    {.name = "label not defined", .args = {"a.qvrl"}, .files = {file("a.qvrl", "\n\n*A@d*"), file("d", "(B)1;\n")},
     .output = at(2, 1, "Could not find label definition in file: \"d\".", 306), .status = 50, .absent = {"output.bin"}},
    {.name = "label only in a comment ending the file", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*A@d*"), file("d", "- (A)01000001;")},
     .output = at(1, 15, "Could not find label definition in file: \"d\".", 306), .status = 50},
    {.name = "identifier not closed", .args = {"a.qvrl"}, .files = {file("a.qvrl", "*A@d*"), file("d", "(B")},
     .output = at(1, 3, "Unclosed label found in file: \"d\".", 307), .status = 51, .absent = {"output.bin"}},
    {.name = "body not closed", .args = {"a.qvrl"}, .files = {file("a.qvrl", "*A@d*"), file("d", "(A)01")},
     .output = at(1, 6, "Unclosed label definition found in file: \"d\".", 308), .status = 52,
     .absent = {"output.bin"}},
    {.name = "body ends inside a line comment", .args = {"a.qvrl"}, .files = {file("a.qvrl", "*A@d*"), file("d", "(A)01 - ;")},
     .output = at(1, 10, "Unclosed label definition found in file: \"d\".", 308), .status = 52},
    {.name = "body ends inside a block comment", .args = {"a.qvrl"}, .files = {file("a.qvrl", "*A@d*"), file("d", "(A)01 # ;")},
     .output = at(1, 10, "Unclosed label definition found in file: \"d\".", 308), .status = 52},
    {.name = "expansion inside a body", .args = {"a.qvrl"}, .files = {file("a.qvrl", "*A@d*"), file("d", "(A)0*B@d*;")},
     .output = at(1, 5, "Cannot use label expansion inside of label definition.", 301), .status = 45,
     .absent = {"output.bin"}},
    {.name = "definition inside a body", .args = {"a.qvrl"}, .files = {file("a.qvrl", "*A@d*"), file("d", "(A)\n0(B)1;;")},
     .output = at(2, 2, "Cannot define labels inside of label definitions.", 302), .status = 46,
     .absent = {"output.bin"}},
    {.name = "letter inside a body", .args = {"a.qvrl"}, .files = {file("a.qvrl", "*A@d*"), file("d", "(A)\n0x;")},
     .output = unrecognized(2, 2, "x"), .status = 200, .absent = {"output.bin"}},
    {.name = "expansion inside a skipped definition is not looked at", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "(A)*A@*;")}, .after = {file("output.bin", "")}},
    {.name = "expansion of a label defined around it", .args = {"a.qvrl"}, .files = {file("a.qvrl", "*A@*(A)1*A@*;")},
     .output = at(1, 9, "Cannot use label expansion inside of label definition.", 301), .status = 45},

    // A dash or hash in an expansion still opens a comment while the same source is searched.
    {.name = "dashed label defined on the same line is not found", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*my-label@*(my-label)01000001;\n")},
     .output = at(2, 1, "Could not find label definition in file: \"a.qvrl\".", 306), .status = 50,
     .absent = {"output.bin"}},
    {.name = "dashed label defined on the next line is found", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*my-label@*\n(my-label)01000001;\n")}, .after = {file("output.bin", "A")}},

    // Traces.
    {.name = "monitor expansion from another file", .args = {"--monitor", "a.qvrl"},
     .files = {file("a.qvrl", "*A@d.qvrl*\n"), file("d.qvrl", "(B)1;(A)01000001;")},
     .output = opening() + expansion_start(1, 1) +
               trace("Opened location of definition.", 1, 1) + trace("Searching for label definitions.", 1, 1) +
               trace("Found a label definition. Checking identifier.", 1, 1) +
               trace("Identifier does not match label name. Continuing search.", 1, 3) +
               trace("Found a label definition. Checking identifier.", 1, 6) +
               trace("Identifier matches label name.", 1, 8) + trace("Expanding label into output file.", 1, 8) +
               trace("Byte full. Pushing byte to output file.", 1, 16) + trace("Byte push done.", 1, 16) +
               trace("Byte and position reset.", 1, 16) +
               trace("Finished label expansion process and cleaned up memory.", 1, 10) +
               closing(2, 1) + trace("Process complete.", 2, 1),
     .after = {file("output.bin", "A")}},
    {.name = "monitor missing label", .args = {"--monitor", "a.qvrl"}, .files = {file("a.qvrl", "*A@*")},
     .output = opening() + expansion_start(1, 1) +
               trace("Opened location of definition.", 1, 1) + trace("Searching for label definitions.", 1, 1) +
               trace("Label definition was not found inside file.", 1, 5) +
               at(1, 5, "Could not find label definition in file: \"a.qvrl\".", 306),
     .status = 50, .absent = {"output.bin"}},
    {.name = "monitor unopenable definition file", .args = {"--monitor", "a.qvrl"}, .files = {file("a.qvrl", "*A@x*")},
     .output = opening() + expansion_start(1, 1) +
               trace("Failed to open location of definition.", 1, 1) +
               at(1, 1, "Could not open label definition location file: \"x\".", 305),
     .status = 49, .absent = {"output.bin"}},
    {.name = "monitor nested expansion", .args = {"--monitor", "a.qvrl"}, .files = {file("a.qvrl", "(A)*;*A@*")},
     .output = opening() + trace("Ignoring label definition.", 1, 1) +
               trace("End of label definition.", 1, 5) + expansion_start(1, 6) +
               trace("Opened location of definition.", 1, 6) + trace("Searching for label definitions.", 1, 1) +
               trace("Found a label definition. Checking identifier.", 1, 1) +
               trace("Identifier matches label name.", 1, 3) + trace("Expanding label into output file.", 1, 3) +
               trace("Label detected.", 1, 4) + trace("Label is nestled inside of label.", 1, 4) +
               at(1, 4, "Cannot use label expansion inside of label definition.", 301),
     .status = 45, .absent = {"output.bin"}},
};
// clang-format on

}  // namespace

// Exit statuses here are the low eight bits of the printed error code, as the shell receives no
// more: 306 - 256 = 50, while 200 passes unchanged. A search within the same source starts again
// at its top and reads the expansion as ordinary text, so the dash in `*my-label@*` hides the rest
// of that line; a definition there is missed, one on the next line is found. In the case of joined
// bits, 2 + 5 + 1 digits make the A, and of the ten zeros that follow only eight reach the file.
// The limit of 32 open files catches an expansion that leaves its file open.
QVRLT_CASES(Labels, cases)
