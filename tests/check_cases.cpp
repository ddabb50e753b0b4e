// qvrlt-check's case table: its rows for errors are made from qvrlt's own rows, so that the two programs
// cannot drift apart; then notes, warnings, summaries, options, streams and statuses.
#include "check_table.h"

#include <cstdio>
#include <map>

#include "expect.h"

using namespace std::string_literals;

namespace qvrlt_test {

// Goes through the text byte by byte and keeps printable ASCII as it is. Any other byte becomes a
// backslash, an x and two lowercase hex digits, so a tab becomes \x09 and an escape byte \x1b. An
// embedded NUL is handled like the rest, because the length comes from the string and not from a
// terminator; an empty text gives an empty result. Backslashes and quotes pass unchanged, so the
// result is meant for reading and comparing, not for turning back into the original bytes.
std::string shown(const std::string& text) {
  std::string out;
  // Works on bytes and does not decode UTF-8: the two bytes c3 a9 of one accented letter come out
  // as two escapes, \xc3\xa9. A cut or invalid sequence therefore needs no special handling.
  for (const char c : text) {
    // Plain char is signed on many platforms, where byte c3 would be negative. It would then be
    // widened to ffffffc3 for printing, and the five-byte buffer would cut that to \xff, so each
    // byte above 127 would look the same. The unsigned value, 195 here, prints as c3.
    const auto byte = static_cast<unsigned char>(c);
    // The range runs from the space, 0x20, to the tilde, 0x7E. The delete character 0x7F is left
    // out of it on purpose by the strict comparison, since it is a control character although it
    // lies below 128.
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
      continue;
    }
    // Exactly large enough: the backslash, the x, two digits and the closing NUL make five. A byte
    // is at most 255, so the format never needs a third digit. A longer escape form needs a larger
    // buffer, or snprintf will cut it short without an error here.
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    // Appending a char array stops at the NUL that snprintf wrote, so four characters are added
    // for each escaped byte and the terminator itself never gets into the result.
    out += escape;
  }
  return out;
}

namespace {

// Builds the prefix that diagnostics in the gnu form begin with: place("d", 1, 4) gives "d:1:4: ",
// and the caller adds "error: " or "note: " directly after the trailing blank. The file name is
// used as given and is not passed through shown(), so a name with control characters has to be
// escaped by the caller.
std::string place(const std::string& file, int line, int column) {
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

// qvrlt's "Ln L, col C: MESSAGE.\t(Error Code: N)\n" as qvrlt-check reports it; none for other output.
std::optional<std::string> reported(const std::string& output, const ErrorPlace& where) {
  // The position read from qvrlt's own text. It is used for every error except 306, which takes
  // its position from the row instead. Keep these two apart from where.line and where.column,
  // which give the place of the expansion in a.qvrl.
  int line = 0;
  int column = 0;
  // Must start at zero, because zero is how the check after sscanf tells that the scan never got
  // as far as %n.
  int consumed = 0;
  // %n stores how many characters were read but does not add to sscanf's return value, so a full
  // match returns 2. A text that breaks off after the second number also returns 2, and only
  // consumed still being 0 shows it. For "Ln 2, col 6: Could not open" consumed becomes 13, the
  // index of the C. The format has to match from the first character, so output with anything
  // before "Ln" is taken as holding no error message.
  if (std::sscanf(output.c_str(), "Ln %d, col %d: %n", &line, &column, &consumed) != 2 || consumed == 0)
    return std::nullopt;
  // Starts with the full stop that ends qvrlt's sentence, so the full stop is cut off together
  // with the code; the lines expected from qvrlt-check have none before the bracketed number.
  const std::string tail = ".\t(Error Code: ";
  // Searches from the end, because a message may quote a name or a character from the input. If
  // such a quoted part held this same text, a search from the front would cut the message too
  // early.
  const std::size_t code_at = output.rfind(tail);
  // Besides the case where the tail is missing, this turns away a tail that begins before the
  // message does. Without it the unsigned subtraction below would wrap round to a huge length.
  // Equality is let through and means an empty message. The cast keeps the comparison between two
  // unsigned values.
  if (code_at == std::string::npos || code_at < static_cast<std::size_t>(consumed)) return std::nullopt;
  // The text between the position and the tail, still with its raw bytes. Escaping waits until the
  // line is built, so that the path below is cut out of the message by its real length, not by the
  // length of its escapes.
  const std::string message = output.substr(consumed, code_at - consumed);
  // The last 2 stands for the closing bracket and the line feed, so the output has to end with
  // exactly those. With the ending ".\t(Error Code: 305)\n", 20 characters remain from code_at on;
  // less 15 for the tail and 2 for the end leaves 3, which is "305". The code stays a string, as
  // it is only compared and printed.
  const std::string code = output.substr(code_at + tail.size(), output.size() - code_at - tail.size() - 2);
  // The file a 305 or 306 names, as qvrlt quotes it.
  const std::size_t quoted = message.find(": \"");
  // Skips the three characters of colon, blank and opening quote, and drops the closing quote as
  // well, which makes 4. For a message ending in: file: "d" the length works out as 1 and the path
  // as d. Since the end is found by length and not by searching for a quote, a path that contains
  // quotes stays whole. Other messages may quote something that is not a path, but the value is
  // used for 305 and 306 alone.
  const std::string path = quoted == std::string::npos ? "" : message.substr(quoted + 3, message.size() - quoted - 4);
  // 306 stands at the expansion, which names what is missing.
  if (code == "306") {
    // The expansion is written with its stars, as in *vre@d*. Position 1 skips the first star; the
    // @ is at index 4, so the length is 3 and the name is vre. A row for error 306 must therefore
    // fill in its expansion: on an empty string, substr from position 1 throws std::out_of_range.
    const std::string name = where.expansion.substr(1, where.expansion.find('@') - 1);
    // Only the path is kept from qvrlt's message; its line, column and wording are replaced. It
    // returns here because the error already stands at the expansion, and the note added further
    // down would point at the same place a second time. Any "did you mean" note is added by
    // check_rows_from_qvrlt.
    return place("a.qvrl", where.line, where.column) + "error: label \"" + name + "\" is not defined in " +
           shown(path) + " [306]\n";
  }
  // The error line proper. For example, "Ln 2, col 6: Could not open label definition location
  // file: "d"" with code 305 and file a.qvrl becomes: a.qvrl:2:6: error: Could not open label
  // definition location file: "d" [305]. where.file is needed because qvrlt's text gives a line
  // and column but not the file they belong to, which can be a definition file.
  std::string errors = place(where.file, line, column) + "error: " + shown(message) + " [" + code + "]\n";
  // An absolute path does not depend on the working directory, so it gets no such note; the
  // hand-written row with /nonexistent/x expects the same. The note repeats the position of the
  // error and has to come directly after it, because the expected text is one string in which
  // order counts.
  if (code == "305" && !path.starts_with('/'))
    errors += place(where.file, line, column) + "note: label paths are taken from the working directory " +
              WORK_DIRECTORY + "\n";
  // An empty expansion means that the error is in the source itself and no note follows. Otherwise
  // the error line above points into the definition file, and this note leads back to the place in
  // a.qvrl that expanded it. The file name is fixed because check_rows_from_qvrlt accepts only
  // rows that translate a.qvrl.
  if (!where.expansion.empty())
    errors += place("a.qvrl", where.line, where.column) + "note: in the expansion " + where.expansion + " here\n";
  // Holds one error with its notes and nothing after them. No warning about bits left over is
  // added, because a check that stops at its error limit gives none: the hand-written row with
  // --max-errors=2 ends with a bit left over and expects no such line.
  return errors;
}

// The names qvrlt-check suggests in qvrlt's rows of error 306, by row.
const std::map<std::string, std::string> SUGGESTIONS = {
    {"names are case sensitive", "defs.qvrl:7:2: note: did you mean \"mylabel\"?\n"},
};

}  // namespace

// Turns each marked row of qvrlt's tables into a row for qvrlt-check, in the order of the tables
// and of the rows within them. Files, input and the limit on open files are carried over;
// arguments and status are set anew, and the expected errors are worked out by reported(). The
// caller gets its own vector. It must not be called while static objects are still being set up,
// because SUGGESTIONS is such an object and may not be built yet.
std::vector<Case> check_rows_from_qvrlt() {
  std::vector<Case> rows;
  // The tables come as pointers, so going through them copies nothing; only the fields a check row
  // needs are copied, below.
  for (const std::vector<Case>* table : case_tables()) {
    for (const Case& row : *table) {
      // The mark is a file name in error_in. qvrlt's output does not say which file an error is
      // in, so a row has to supply it before its error can be restated; a row without it is passed
      // over and adds nothing here.
      if (row.error_in.file.empty()) continue;
      // The first error alone, as qvrlt stops there.
      Case check{.name = "as qvrlt " + row.name,
                 .args = {"--max-errors=1", "a.qvrl"},
                 .files = row.files,
                 .input = row.input,
                 .status = 1,
                 .max_open_files = row.max_open_files};
      // A marked row that cannot be turned into a check row fails here, visibly.
      check.errors = reported(row.output, row.error_in).value_or("(no error message in qvrlt's row)");
      // Looks the row up by its name in qvrlt's table, without the "as qvrlt " prefix. The
      // suggestion goes after the text from reported(), as qvrlt-check prints the error before its
      // notes. qvrlt's output has no suggestions to derive this from, so it is kept by hand: if
      // the row is renamed there, its key in SUGGESTIONS must change with it, or the expected note
      // is missing.
      if (const auto suggestion = SUGGESTIONS.find(row.name); suggestion != SUGGESTIONS.end())
        check.errors += suggestion->second;
      // The check row always runs on a.qvrl, and reported() writes that name into its notes, so a
      // row with other arguments would compare two different runs. The expected text is then
      // replaced by one that the program does not print, and the row fails under its own name
      // instead of being dropped. This stands last so that it overrides the derived errors and the
      // suggestion alike.
      if (row.args != std::vector<std::string>{"a.qvrl"}) check.errors = "(the row must check a.qvrl alone)";
      // The row can be moved, since a new one is built on each pass and this one is not used
      // again.
      rows.push_back(std::move(check));
    }
  }
  return rows;
}

namespace {

// The summary on standard output for a source of exactly one byte named a.qvrl. The singular
// "byte" belongs to the count of one; rows with other names or counts write out their own line,
// such as "0 bytes, 5 bits left over". This string and the two below must stay above the table:
// objects in one file are built in the order they are written, and the table copies their text
// while it is being built.
const std::string SUMMARY_A = "a.qvrl: 1 byte, 0 bits left over\n";
// The second line of a usage error, with its own line feed. Rows add it after the line that names
// the mistake and expect status 2. Files that cannot be read and rule files that cannot be written
// also end with status 2 but get no hint, as there the command line was well formed.
const std::string USAGE_HINT = "Try 'qvrlt-check --help' for more information.\n";
// Only the middle of the message: the rows put "qvrlt-check: " before it and add a line feed and
// the hint after it. It is shared by the two ways of sending a rule to standard output, -M alone
// and -MF with a dash, which have to be refused in the same words.
const std::string SARIF_STDOUT = "--format=sarif writes its log to standard output: give the rule a file with -MF";

// clang-format off
const std::vector<Case> cases = {
    // Summaries, and nothing written.
    {.name = "clean source", .args = {"a.qvrl"}, .files = {file("a.qvrl", A)}, .output = SUMMARY_A},
    {.name = "quiet", .args = {"-q", "a.qvrl"}, .files = {file("a.qvrl", A)}},
    {.name = "quiet keeps the diagnostics", .args = {"--quiet", "a.qvrl", "b.qvrl"},
     .files = {file("a.qvrl", A), file("b.qvrl", "*x@d*")},
     .errors = "b.qvrl:1:1: error: Could not open label definition location file: \"d\" [305]\n"
               "b.qvrl:1:1: note: label paths are taken from the working directory <work>\n",
     .status = 1},
    {.name = "every file, one summary each", .args = {"a.qvrl", "b.qvrl"},
     .files = {file("a.qvrl", "0100*x@d*0001\n0"), file("b.qvrl", ""), file("d", "(x) 00 - ;\n;")},
     .output = "a.qvrl: 1 byte, 3 bits left over\nb.qvrl: 0 bytes, 0 bits left over\n",
     .errors = "a.qvrl:1:12: warning: 3 bits left over at the end are not written\n"},
    {.name = "standard input", .args = {"-"}, .input = A + A, .output = "<stdin>: 2 bytes, 0 bits left over\n"},
    {.name = "a file named like an option after --", .args = {"--", "-a.qvrl"}, .files = {file("-a.qvrl", A)},
     .output = "-a.qvrl: 1 byte, 0 bits left over\n"},

    // Each FILE starts afresh: no bits, definitions or positions of one reach the next.
    {.name = "no state passes between files", .args = {"a.qvrl", "b.qvrl"},
     .files = {file("a.qvrl", "0100\n*x@d*"), file("b.qvrl", "0001\n*x@d*x"), file("d", "(x)0;")},
     .output = "a.qvrl: 0 bytes, 5 bits left over\n",
     .errors = "a.qvrl:1:1: warning: 5 bits left over at the end are not written\n"
               "b.qvrl:2:6: error: Unrecognized character: \"x\" [200]\n"
               "b.qvrl:1:1: warning: 5 bits left over at the end are not written\n",
     .status = 1},

    // Errors: each of a file, then the next file.
    {.name = "error in one file, the next still checked", .args = {"a.qvrl", "b.qvrl"},
     .files = {file("a.qvrl", "01 x 10"), file("b.qvrl", A)}, .output = "b.qvrl: 1 byte, 0 bits left over\n",
     .errors = "a.qvrl:1:4: error: Unrecognized character: \"x\" [200]\n"
               "a.qvrl:1:1: warning: 4 bits left over at the end are not written\n",
     .status = 1},
    {.name = "NUL byte written as an escape", .args = {"a.qvrl"}, .files = {file("a.qvrl", "0\0"s)},
     .errors = "a.qvrl:1:2: error: Unrecognized character: \"\\x00\" [200]\n"
               "a.qvrl:1:1: warning: 1 bit left over at the end is not written\n",
     .status = 1},
    {.name = "same file expansion from standard input", .args = {"-"}, .input = "01*a@*\n(a)1;",
     .errors = "<stdin>:1:3: error: Could not open label definition location file: \"-\" [305]\n"
               "<stdin>:1:1: warning: 2 bits left over at the end are not written\n",
     .status = 1},
    {.name = "a definition file is checked only as expanded", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*c@d*0100"), file("d", "(c) 01 - ; note\n 11;")},
     .output = "a.qvrl: 1 byte, 0 bits left over\n"},

    // Several errors a file: each after the text of those before it is blanked, up to --max-errors.
    {.name = "every error of a file, then what is left over", .args = {"--max-errors=0", "e.qvrl"},
     .files = {file("e.qvrl", "ab01\ncd")},
     .errors = "e.qvrl:1:1: error: Unrecognized character: \"a\" [200]\n"
               "e.qvrl:1:2: error: Unrecognized character: \"b\" [200]\n"
               "e.qvrl:2:1: error: Unrecognized character: \"c\" [200]\n"
               "e.qvrl:2:2: error: Unrecognized character: \"d\" [200]\n"
               "e.qvrl:1:3: warning: 2 bits left over at the end are not written\n",
     .status = 1},
    {.name = "max errors counts errors, not warnings", .args = {"--max-errors=2", "-q", "a.qvrl"},
     .files = {file("a.qvrl", "(d) 0 - ;\n1;x y z")},
     .errors = "a.qvrl:1:9: warning: \";\" inside a comment ends this definition where it is skipped, but not where "
               "it is expanded\n"
               "a.qvrl:2:2: error: Unrecognized character: \";\" [200]\n"
               "a.qvrl:2:3: error: Unrecognized character: \"x\" [200]\n",
     .status = 1},
    {.name = "twenty errors by default", .args = {"-q", "a.qvrl"}, .files = {file("a.qvrl", repeat("x", 25))},
     .errors = [] {
       // The lambda is called on the spot while the table is being built, and its result becomes
       // the row's expected errors. That saves writing out twenty lines that differ only in their
       // column.
       std::string errors;
       // Columns count from 1, and the source is 25 times x on one line, so each x is an error of
       // its own. The bound is the default limit: columns 1 to 20 are reported and 21 to 25 are
       // not. If the default changes, this bound and the row's name change with it, and the source
       // must stay longer than the limit, or the row no longer shows that anything is cut off.
       for (int column = 1; column <= 20; ++column)
         errors += "a.qvrl:1:" + std::to_string(column) + ": error: Unrecognized character: \"x\" [200]\n";
       // Nothing follows the twentieth error: no line says that more were left out, and the row
       // expects none. An x adds no bits, so there would be no warning about bits left over in any
       // case.
       return errors;
     }(),
     .status = 1},
    {.name = "a bad character in a body expanded three times is reported once", .args = {"-q", "a.qvrl"},
     .files = {file("a.qvrl", "*k@d*\n*k@d*\n*k@d*y"), file("d", "(k)0x0;")},
     .errors = "d:1:5: error: Unrecognized character: \"x\" [200]\n"
               "a.qvrl:1:1: note: in the expansion *k@d* here\n"
               "a.qvrl:3:6: error: Unrecognized character: \"y\" [200]\n"
               "a.qvrl:1:1: warning: 6 bits left over at the end are not written\n"
               "d:1:4: note: the incomplete byte begins here\n",
     .status = 1},
    {.name = "a multibyte character blanked whole", .args = {"-q", "a.qvrl"},
     .files = {file("a.qvrl", "0\xc3\xa9\xff" "1")},
     .errors = "a.qvrl:1:2: error: Unrecognized character: \"\\xc3\" [200]\n"
               "a.qvrl:1:4: error: Unrecognized character: \"\\xff\" [200]\n"
               "a.qvrl:1:1: warning: 2 bits left over at the end are not written\n",
     .status = 1},
    {.name = "columns count bytes: a tab one, UTF-8 characters each of theirs", .args = {"-q", "a.qvrl", "b.qvrl"},
     .files = {file("a.qvrl", "0100\t# \xc3\xa9 #0001\n\t# \xc3\xa9\xf0\x9d\x84\x9e # 01 x\n"), file("b.qvrl", "*k@d*"),
               file("d", "(k)\t# \xc3\xa9 #0x;")},
     .errors = "a.qvrl:2:16: error: Unrecognized character: \"x\" [200]\n"
               "a.qvrl:2:13: warning: 2 bits left over at the end are not written\n"
               "d:1:12: error: Unrecognized character: \"x\" [200]\n"
               "b.qvrl:1:1: note: in the expansion *k@d* here\n"
               "b.qvrl:1:1: warning: 1 bit left over at the end is not written\n"
               "d:1:11: note: the incomplete byte begins here\n",
     .status = 1},
    {.name = "an expansion blanked whole after its error", .args = {"-q", "a.qvrl"},
     .files = {file("a.qvrl", "01*k*@d*1\n(a(b);x\n")},
     .errors = "a.qvrl:1:3: error: No '@' character was found to specify label definition location [304]\n"
               "a.qvrl:1:6: error: Unrecognized character: \"@\" [200]\n"
               "a.qvrl:1:7: error: Unrecognized character: \"d\" [200]\n"
               "a.qvrl:1:8: error: Unclosed label expansion [303]\n",
     .status = 1},
    {.name = "nothing after an unclosed definition of the source", .args = {"-q", "a.qvrl"},
     .files = {file("a.qvrl", "y\n(k x")},
     .errors = "a.qvrl:1:1: error: Unrecognized character: \"y\" [200]\n"
               "a.qvrl:2:5: error: Unclosed label definition found in file: \"Input File or Label Definition Location "
               "File?\" [308]\n",
     .status = 1},
    {.name = "several errors from standard input, read once", .args = {"-q", "-"},
     .files = {file("d", "(k)1;")}, .input = "x\ny*k@d*",
     .errors = "<stdin>:1:1: error: Unrecognized character: \"x\" [200]\n"
               "<stdin>:2:1: error: Unrecognized character: \"y\" [200]\n"
               "<stdin>:2:2: warning: 1 bit left over at the end is not written\n"
               "d:1:4: note: the incomplete byte begins here\n",
     .status = 1},
    {.name = "make rule lists the files of every round", .args = {"-MT", "o", "a.qvrl"},
     .files = {file("a.qvrl", "*a@d*x*b@e*"), file("d", "(a);"), file("e", "(c);")}, .output = "o: a.qvrl d e\n",
     .errors = "a.qvrl:1:6: error: Unrecognized character: \"x\" [200]\n"
               "a.qvrl:1:7: error: label \"b\" is not defined in e [306]\n",
     .status = 1},
    {.name = "max errors must be a count", .args = {"--max-errors=-1", "a.qvrl"}, .files = {file("a.qvrl", A)},
     .errors = "qvrlt-check: invalid error count '-1'\n" + USAGE_HINT, .status = 2},

    // 306 stands at the expansion, with the name it may have meant; 305 says where relative paths start.
    {.name = "did you mean: a swap is one edit, and the first of a tie wins", .args = {"-q", "a.qvrl", "b.qvrl"},
     .files = {file("a.qvrl", "*vre@d*"), file("d", "(rev)0;(ver)1;(vr)1;\n"), file("b.qvrl", "\n *abcd@e*"),
               file("e", "- (abcd)\n(abdc)0;(abce)1;\n")},
     .errors = "a.qvrl:1:1: error: label \"vre\" is not defined in d [306]\n"
               "d:1:9: note: did you mean \"ver\"?\n"
               "b.qvrl:2:2: error: label \"abcd\" is not defined in e [306]\n"
               "e:2:2: note: did you mean \"abdc\"?\n",
     .status = 1},
    {.name = "did you mean: nothing two edits or half the name away", .args = {"-q", "a.qvrl"},
     .files = {file("a.qvrl", "*abcdef@d**A@d*"), file("d", "(abxdyz)0;(B)1;")},
     .errors = "a.qvrl:1:1: error: label \"abcdef\" is not defined in d [306]\n"
               "a.qvrl:1:11: error: label \"A\" is not defined in d [306]\n",
     .status = 1},
    {.name = "did you mean in the source's own definitions, escaped", .args = {"-q", "a.qvrl"},
     .files = {file("a.qvrl", "(\x1b" "b)1;*\x1b" "c@*")},
     .errors = "a.qvrl:1:7: error: label \"\\x1bc\" is not defined in a.qvrl [306]\n"
               "a.qvrl:1:2: note: did you mean \"\\x1bb\"?\n",
     .status = 1},
    {.name = "did you mean and the working directory name files in the tools form", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*vre@d\x1b*\n*x@n\x1b/z*"), file("d\x1b", "(ver)0;")},
     .errors = "a.qvrl:1:1: error: label \"vre\" is not defined in d\\x1b [306]\n"
               "d\\x1b:1:2: note: did you mean \"ver\"?\n"
               "a.qvrl:2:1: error: Could not open label definition location file: \"n\\x1b/z\" [305]\n"
               "a.qvrl:2:1: note: label paths are taken from the working directory <work>\n",
     .status = 1},
    {.name = "github: rounds report each error once, each note a notice of its own",
     .args = {"--format=github", "-q", "a.qvrl"}, .files = {file("a.qvrl", "*vre@d\x1b*\n01 x"), file("d\x1b", "(ver)0;")},
     .output = "::error file=a.qvrl,line=1,col=1,title=qvrlt-check [306]::label \"vre\" is not defined in d\\x1b [306]\n"
               "::notice file=d\\x1b,line=1,col=2::did you mean \"ver\"?\n"
               "::error file=a.qvrl,line=2,col=4,title=qvrlt-check [200]::Unrecognized character: \"x\" [200]\n"
               "::warning file=a.qvrl,line=2,col=1::2 bits left over at the end are not written\n",
     .status = 1},
    {.name = "an absolute label path gets no working directory note", .args = {"-q", "a.qvrl"},
     .files = {file("a.qvrl", "*k@/nonexistent/x*")},
     .errors = "a.qvrl:1:1: error: Could not open label definition location file: \"/nonexistent/x\" [305]\n",
     .status = 1},

    // Notes on characters that come from other systems.
    {.name = "byte order mark", .args = {"a.qvrl"}, .files = {file("a.qvrl", "\xef\xbb\xbf" + A)},
     .errors = "a.qvrl:1:1: error: Unrecognized character: \"\\xef\" [200]\n"
               "a.qvrl:1:1: note: the file starts with a UTF-8 byte order mark\n",
     .status = 1},
    {.name = "windows line ends", .args = {"a.qvrl"}, .files = {file("a.qvrl", "0100\r\n0001\r\n")},
     .errors = "a.qvrl:1:5: error: Unrecognized character: \"\\x0d\" [200]\n"
               "a.qvrl:1:5: note: the file has Windows line ends\n"
               "a.qvrl:2:5: error: Unrecognized character: \"\\x0d\" [200]\n"
               "a.qvrl:2:5: note: the file has Windows line ends\n",
     .status = 1},
    {.name = "carriage returns alone", .args = {"a.qvrl"}, .files = {file("a.qvrl", "0100\r0001\r")},
     .errors = "a.qvrl:1:5: error: Unrecognized character: \"\\x0d\" [200]\n"
               "a.qvrl:1:5: note: the file has carriage returns as line ends\n"
               "a.qvrl:1:10: error: Unrecognized character: \"\\x0d\" [200]\n"
               "a.qvrl:1:10: note: the file has carriage returns as line ends\n",
     .status = 1},
    {.name = "windows line ends in a definition file", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "\n  *x@d*"), file("d", "(x)01\r\n;")},
     .errors = "d:1:6: error: Unrecognized character: \"\\x0d\" [200]\n"
               "d:1:6: note: the file has Windows line ends\n"
               "a.qvrl:2:3: note: in the expansion *x@d* here\n"
               "a.qvrl:2:3: warning: 2 bits left over at the end are not written\n"
               "d:1:4: note: the incomplete byte begins here\n",
     .status = 1},

    // A file field and a summary hold no control character: a name is shown as its notes show it.
    {.name = "file named with an escape sequence", .args = {"e\033[31mred", "d\033"},
     .files = {file("e\033[31mred", "0\n*x@d\033*"), file("d\033", "(x)x;")},
     .output = "d\\x1b: 0 bytes, 0 bits left over\n",
     .errors = "d\\x1b:1:4: error: Unrecognized character: \"x\" [200]\n"
               "e\\x1b[31mred:2:1: note: in the expansion *x@d\\x1b* here\n"
               "e\\x1b[31mred:1:1: warning: 1 bit left over at the end is not written\n",
     .status = 1},

    // Warnings: text that translates, but likely not as meant.
    {.name = "a second definition the search never reaches, source and definition file", .args = {"-q", "a.qvrl"},
     .files = {file("a.qvrl", "*k@d**a@*\n(a)01000010;( a )0;"), file("d", "(k)01000001;\n(k)1;\n")},
     .errors = "a.qvrl:2:13: warning: label \"a\" is defined again: expansions never reach this definition\n"
               "a.qvrl:2:1: note: the definition of \"a\" they reach\n"
               "d:2:1: warning: label \"k\" is defined again: expansions never reach this definition\n"
               "d:1:1: note: the definition of \"k\" they reach\n"},
    {.name = "line ends and a byte order mark warned of once a file, however many names reach it",
     .args = {"-q", "a.qvrl"},
     .files = {file("a.qvrl", "*k@e**j@./e**k@f*"), file("e", "(k)0100;\r\n(j)0001;\r\n"),
               file("f", "\xef\xbb\xbf(k)11111111;\r(j)1;\r")},
     .errors = "e:1:9: warning: the file has Windows line ends\n"
               "f:1:1: warning: the file starts with a UTF-8 byte order mark\n"
               "f:1:16: warning: the file has carriage returns as line ends\n"},
    {.name = "stray characters of a definition file, the first of each line", .args = {"-q", "a.qvrl"},
     .files = {file("a.qvrl", "*k@d*"), file("d", "(k)0100 - ; not the end\n 0001;\nk) 0;\n# note # ; ok\n")},
     .errors = "d:3:1: warning: \"k\" outside definitions and comments, where translation would reject it\n"
               "d:4:10: warning: \";\" outside definitions and comments, where translation would reject it\n"},
    {.name = "bits left over after many expansions stand at the end", .args = {"-q", "a.qvrl", "b.qvrl"},
     .files = {file("a.qvrl", repeat("*k@d*", 65) + "0"), file("b.qvrl", repeat("*k@d*", 64) + "0"),
               file("d", "(k)01000001;")},
     .errors = "a.qvrl:1:327: warning: 1 bit left over at the end is not written\n"
               "b.qvrl:1:321: warning: 1 bit left over at the end is not written\n"},
    {.name = "every definition checked with --all-definitions", .args = {"-q", "--all-definitions", "a.qvrl"},
     .files = {file("a.qvrl", "*k@d*(s)0y;"), file("d", "(k)01000001;(j)0x*k@d*1;(m)1(;\n")},
     .errors = "a.qvrl:1:10: error: Unrecognized character: \"y\" [200]\n"
               "d:1:17: error: Unrecognized character: \"x\" [200]\n"
               "d:1:18: error: Cannot use label expansion inside of label definition [301]\n"
               "d:1:29: error: Cannot define labels inside of label definitions [302]\n",
     .status = 1},
    {.name = "bodies nothing expands are not checked without --all-definitions", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*k@d*(s)0y;"), file("d", "(k)01000001;(j)0x*k@d*1;")},
     .output = "a.qvrl: 1 byte, 0 bits left over\n"},
    {.name = "unclosed block comment", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "01000001 # never closed\n01000010")},
     .output = SUMMARY_A,
     .errors = "a.qvrl:1:10: warning: \"#\" comment is never closed: it runs to the end of the file\n"},
    {.name = "unclosed block comment in a body", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*A@d*"), file("d", "(A)01 # ;")},
     .errors = "d:1:7: warning: \"#\" comment is never closed: it runs to the end of the file\n"
               "a.qvrl:1:1: note: in the expansion *A@d* here\n"
               "d:1:10: error: Unclosed label definition found in file: \"d\" [308]\n"
               "a.qvrl:1:1: note: in the expansion *A@d* here\n",
     .status = 1},
    {.name = "semicolon in a comment of a skipped definition", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "(d) 0 #;# 1;\n*d@* 000000")}, .output = "a.qvrl: 0 bytes, 0 bits left over\n",
     .errors = "a.qvrl:1:8: warning: \";\" inside a comment ends this definition where it is skipped, but not where "
               "it is expanded\n"
               "a.qvrl:1:9: warning: \"#\" comment is never closed: it runs to the end of the file\n"},
    {.name = "semicolon in a line comment of a skipped definition", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "(d) 0 - ;\n1;")},
     .errors = "a.qvrl:1:9: warning: \";\" inside a comment ends this definition where it is skipped, but not where "
               "it is expanded\n"
               "a.qvrl:2:2: error: Unrecognized character: \";\" [200]\n"
               "a.qvrl:2:1: warning: 1 bit left over at the end is not written\n",
     .status = 1},
    {.name = "bits left over counting expansions", .args = {"a.qvrl"},
     .files = {file("a.qvrl", "*h@*0001\n(h)0100 0;\n")}, .output = "a.qvrl: 1 byte, 1 bit left over\n",
     .errors = "a.qvrl:1:8: warning: 1 bit left over at the end is not written\n"},
    {.name = "bits left over that begin in a body stand at its expansion", .args = {"a.qvrl", "b.qvrl"},
     .files = {file("a.qvrl", "01000001*k@d*\n"), file("d", "(k)011;"), file("b.qvrl", "01000001 *k@*\n(k)\n011;")},
     .output = "a.qvrl: 1 byte, 3 bits left over\nb.qvrl: 1 byte, 3 bits left over\n",
     .errors = "a.qvrl:1:9: warning: 3 bits left over at the end are not written\n"
               "d:1:4: note: the incomplete byte begins here\n"
               "b.qvrl:1:10: warning: 3 bits left over at the end are not written\n"
               "b.qvrl:3:1: note: the incomplete byte begins here\n"},
    {.name = "unused definitions", .args = {"--unused", "a.qvrl"},
     .files = {file("a.qvrl", "(a)01000001;\n(b) 1;*a@*\n(c);*c@./a.qvrl*")},
     .output = "a.qvrl: 1 byte, 0 bits left over\n",
     .errors = "a.qvrl:2:1: warning: label \"b\" is defined but never expanded here\n"},
    {.name = "no unused warnings without the option", .args = {"a.qvrl"}, .files = {file("a.qvrl", "(b)1;")},
     .output = "a.qvrl: 0 bytes, 0 bits left over\n"},
    {.name = "warnings fail the check with --werror", .args = {"--werror", "-q", "a.qvrl", "b.qvrl"},
     .files = {file("a.qvrl", "0"), file("b.qvrl", A)},
     .errors = "a.qvrl:1:1: warning: 1 bit left over at the end is not written\n", .status = 1},

    // GitHub workflow commands, escaped.
    {.name = "github error with its note", .args = {"--format=github", "-q", "a,b:c%.qvrl"},
     .files = {file("a,b:c%.qvrl", "*x@d*"), file("d", "(x)%;")},
     .output = "::error file=d,line=1,col=4,title=qvrlt-check [200]::Unrecognized character: \"%25\" [200]\n"
               "::notice file=a%2Cb%3Ac%25.qvrl,line=1,col=1::in the expansion *x@d* here\n",
     .status = 1},
    {.name = "github unreadable file", .args = {"--format=github", "a.qvrl", "missing"}, .files = {file("a.qvrl", A)},
     .output = SUMMARY_A + "::error file=missing::No such file or directory\n",
     .errors = "qvrlt-check: missing: No such file or directory\n", .status = 2},
    {.name = "github warning and a file name with a line feed", .args = {"--format", "github", "a\nb"},
     .files = {file("a\nb", "0")},
     .output = "::warning file=a\\x0ab,line=1,col=1::1 bit left over at the end is not written\n"
               "a\\x0ab: 0 bytes, 1 bit left over\n"},
    {.name = "github file field without control characters", .args = {"--format=github", "-q", "e\033[31mred"},
     .files = {file("e\033[31mred", "*x@d\033*"), file("d\033", "(x)x;")},
     .output = "::error file=d\\x1b,line=1,col=4,title=qvrlt-check [200]::Unrecognized character: \"x\" [200]\n"
               "::notice file=e\\x1b[31mred,line=1,col=1::in the expansion *x@d\\x1b* here\n",
     .status = 1},

    // Make rules.
    {.name = "make rule", .args = {"-M", "src.qvrl"},
     .files = {file("src.qvrl", "*a@d 1*\n*b@*\n*a@d1*(b);#*c@never*#"), file("d1", "(a);")},
     .output = "src.bin: src.qvrl d1\n"},
    {.name = "make rule to a file with a target", .args = {"-MF", "x.d", "-MQ", "out dir/x.bin", "a.qvrl"},
     .files = {file("a.qvrl", A)}, .after = {file("x.d", "out\\ dir/x.bin: a.qvrl\n")}},
    {.name = "make targets add up, -MT as written, -MQ escaped", .args = {"-MT", "$(OUT) x", "-MQo:$ #", "-MTy", "a.qvrl"},
     .files = {file("a.qvrl", A)}, .output = "$(OUT) x o\\:$$\\ \\# y: a.qvrl\n"},
    {.name = "make rule with empty rules for the definition files", .args = {"-MP", "-MF", "-", "s p:$#.qvrl"},
     .files = {file("s p:$#.qvrl", "*a@e f:g* *b@* *c@x$y* *a@ef:g*\n(b);"), file("ef:g", "(a);"), file("x$y", "(c);")},
     .output = "s\\ p\\:$$\\#.bin: s\\ p\\:$$\\#.qvrl ef\\:g x$$y\nef\\:g:\nx$$y:\n"},
    {.name = "make rule of a file with an error", .args = {"-MTo", "-M", "a.qvrl"},
     .files = {file("a.qvrl", "*a@d*\n*a@e*"), file("d", "(a);")}, .output = "o: a.qvrl d e\n",
     .errors = "a.qvrl:2:1: error: Could not open label definition location file: \"e\" [305]\n"
               "a.qvrl:2:1: note: label paths are taken from the working directory <work>\n",
     .status = 1},

    {.name = "make rule to a file after rounds, with empty rules for the files of each", .args = {"-MP", "-MF", "x.d", "a.qvrl"},
     .files = {file("a.qvrl", "*x@d1*\n*y@d2*"), file("d1", "(x)0z;"), file("d2", "(y)1;")},
     .errors = "d1:1:5: error: Unrecognized character: \"z\" [200]\n"
               "a.qvrl:1:1: note: in the expansion *x@d1* here\n"
               "a.qvrl:1:1: warning: 2 bits left over at the end are not written\n"
               "d1:1:4: note: the incomplete byte begins here\n",
     .status = 1, .after = {file("x.d", "a.bin: a.qvrl d1 d2\nd1:\nd2:\n")}},

    // The rule file is never one the check reads, and is left as it was when a FILE cannot be read.
    {.name = "rule file that is the source", .args = {"-MF", "./a.qvrl", "a.qvrl"}, .files = {file("a.qvrl", A)},
     .errors = "qvrlt-check: cannot write the rule to ./a.qvrl: the check of a.qvrl reads it\n", .status = 2},
    {.name = "rule file linked to the source", .args = {"-MF", "l", "-MF", "h", "b.qvrl", "a.qvrl"},
     .files = {file("a.qvrl", A), file("b.qvrl", A), soft_link("l", "a.qvrl"), hard_link("h", "a.qvrl")},
     .errors = "qvrlt-check: cannot write the rule to h: the check of a.qvrl reads it\n", .status = 2},
    {.name = "rule file that a later expansion reads", .args = {"-MF", "d", "a.qvrl"},
     .files = {file("a.qvrl", "x *a@e* *a@./d*"), file("d", "(a)01000001;")},
     .errors = "qvrlt-check: cannot write the rule to d: the check of a.qvrl reads it\n", .status = 2},
    {.name = "rule file kept when a file cannot be read", .args = {"-MF", "x.d", "a.qvrl", "missing"},
     .files = {file("a.qvrl", A), file("x.d", "old: rule\n")},
     .errors = "qvrlt-check: missing: No such file or directory\n", .status = 2},
    {.name = "rule file not made when a file cannot be read", .args = {"-MF", "x.d", "missing"},
     .errors = "qvrlt-check: missing: No such file or directory\n", .status = 2, .absent = {"x.d"}},
    {.name = "rule file that is standard output", .args = {"-MF", "/dev/stdout", "a.qvrl"}, .files = {file("a.qvrl", A)},
     .output = "a.bin: a.qvrl\n"},
    {.name = "rule file that is a directory", .args = {"-MF", "d", "a.qvrl"}, .files = {file("a.qvrl", A), dir("d")},
     .errors = "qvrlt-check: d: Is a directory\n", .status = 2},
    {.name = "rule file written behind its link", .args = {"-MF", "l", "a.qvrl", "b.qvrl"},
     .files = {file("a.qvrl", A), file("b.qvrl", "x"), dir("sub"), soft_link("l", "sub/x.d")},
     .errors = "b.qvrl:1:1: error: Unrecognized character: \"x\" [200]\n", .status = 1,
     .after = {file("sub/x.d", "a.bin: a.qvrl\nb.bin: b.qvrl\n")}},
    // Listings: each source line after the offset and the bytes it completes, on standard output.
    {.name = "listing with a definition file, a byte across lines and a comment across lines",
     .args = {"--listing", "a.qvrl"},
     .files = {file("a.qvrl", "0100100001100101 - \"He\"\n*l@defs.qvrl* 0110\n1111 # across\nlines # 00100001\n"),
               file("defs.qvrl", "(l)01101100;")},
     .output = "00000000  48 65           0100100001100101 - \"He\"\n"
               "00000002  6c     +4 bits  *l@defs.qvrl* 0110\n"
               "00000003  6f              1111 # across\n"
               "00000004  21              lines # 00100001\n"},
    {.name = "listing of lines completing no byte, and no line feed at the end", .args = {"--listing", "a.qvrl"},
     .files = {file("a.qvrl", "0110\n\n11 - c\n00 0000 0001\n1")},
     .output = "                 +4 bits  0110\n"
               "                 +4 bits\n"
               "                 +6 bits  11 - c\n"
               "00000000  6c 01           00 0000 0001\n"
               "                 +1 bit   1\n",
     .errors = "a.qvrl:5:1: warning: 1 bit left over at the end is not written\n"},
    {.name = "listing keeps carriage returns in their lines", .args = {"--listing", "a.qvrl"},
     .files = {file("a.qvrl", "01000001 -\r\n0100 #\r# 0010\n")},
     .output = "00000000  41           01000001 -\r\n00000001  42           0100 #\r# 0010\n"},
    {.name = "listing of an empty file", .args = {"--listing", "a.qvrl"}, .files = {file("a.qvrl", "")}},
    {.name = "listing of a line of many bytes goes on in rows of eight", .args = {"--listing", "a.qvrl"},
     .files = {file("a.qvrl", repeat("01000001", 17) + "\n0\n")},
     .output = "00000000  41 41 41 41 41 41 41 41           " + repeat("01000001", 17) + "\n" +
               "00000008  41 41 41 41 41 41 41 41\n"
               "00000010  41\n"
               "                                   +1 bit   0\n",
     .errors = "a.qvrl:2:1: warning: 1 bit left over at the end is not written\n"},
    {.name = "listing puts an expansion across lines on the line of its closing star",
     .args = {"--listing", "a.qvrl"},
     .files = {file("a.qvrl", "0000\n*ab\ncd@d*0110\n"), file("d", "(ab\ncd)0001 1111;")},
     .output = "                 +4 bits  0000\n"
               "                 +4 bits  *ab\n"
               "00000000  01 f6           cd@d*0110\n"},
    {.name = "listing shows nothing for a skipped definition", .args = {"--listing", "a.qvrl"},
     .files = {file("a.qvrl", "(h)0100 0001;\n*h@*\n")},
     .output = "                       (h)0100 0001;\n"
               "00000000  41           *h@*\n"},
    {.name = "listing of standard input under --quiet", .args = {"-q", "--listing", "-"}, .input = "01000001\n",
     .output = "00000000  41           01000001\n"},
    {.name = "listings of several files, the one with an error under its header alone",
     .args = {"--listing", "a.qvrl", "b.qvrl", "c.qvrl"},
     .files = {file("a.qvrl", A), file("b.qvrl", "01 x"), file("c.qvrl", "0100\n0010")},
     .output = "==> a.qvrl <==\n00000000  41           01000001\n\n==> b.qvrl <==\n\n==> c.qvrl <==\n"
               "              +4 bits  0100\n00000000  42           0010\n",
     .errors = "b.qvrl:1:4: error: Unrecognized character: \"x\" [200]\n"
               "b.qvrl:1:1: warning: 2 bits left over at the end are not written\n",
     .status = 1},
    {.name = "listing with warnings made errors still lists", .args = {"--werror", "--listing", "a.qvrl"},
     .files = {file("a.qvrl", "0")}, .output = "            +1 bit   0\n",
     .errors = "a.qvrl:1:1: warning: 1 bit left over at the end is not written\n", .status = 1},
    {.name = "listing: none for a file whose blanked copy translates cleanly", .args = {"--listing", "a.qvrl"},
     .files = {file("a.qvrl", "0100000x1\n")},
     .errors = "a.qvrl:1:8: error: Unrecognized character: \"x\" [200]\n", .status = 1},
    {.name = "listing with a make rule to a file", .args = {"--listing", "-MF", "x.d", "a.qvrl"},
     .files = {file("a.qvrl", A)}, .output = "00000000  41           01000001\n", .after = {file("x.d", "a.bin: a.qvrl\n")}},
    {.name = "listing and a make rule on standard output refused", .args = {"--listing", "-M", "a.qvrl"},
     .files = {file("a.qvrl", A)},
     .errors = "qvrlt-check: --listing and -M both write to standard output: give the rule a file with -MF\n" +
               USAGE_HINT,
     .status = 2},

    // Usage and unreadable files.
    {.name = "no files", .errors = "qvrlt-check: no input files\n" + USAGE_HINT, .status = 2},
    {.name = "unknown option", .args = {"--bogus", "a.qvrl"}, .files = {file("a.qvrl", A)},
     .errors = "qvrlt-check: unrecognized option '--bogus'\n" + USAGE_HINT, .status = 2},
    {.name = "unknown format", .args = {"--format=xml", "a.qvrl"},
     .errors = "qvrlt-check: unknown format 'xml' (use gnu, github or sarif)\n" + USAGE_HINT, .status = 2},
    {.name = "sarif keeps the rule off its standard output", .args = {"--format=sarif", "-M", "a.qvrl"},
     .files = {file("a.qvrl", A)}, .errors = "qvrlt-check: " + SARIF_STDOUT + "\n" + USAGE_HINT, .status = 2},
    {.name = "sarif and a listing do not share standard output", .args = {"--format=sarif", "--listing", "a.qvrl"},
     .files = {file("a.qvrl", A)},
     .errors = "qvrlt-check: --listing and --format=sarif both write to standard output\n" + USAGE_HINT, .status = 2},
    {.name = "sarif keeps the rule of -MF - off it too", .args = {"-MF", "-", "--format", "sarif", "a.qvrl"},
     .files = {file("a.qvrl", A)}, .errors = "qvrlt-check: " + SARIF_STDOUT + "\n" + USAGE_HINT, .status = 2},
    {.name = "option without its argument", .args = {"a.qvrl", "-MF"},
     .errors = "qvrlt-check: option '-MF' requires an argument\n" + USAGE_HINT, .status = 2},
    {.name = "unreadable file is worse than an error", .args = {"a.qvrl", "missing", "dir"},
     .files = {file("a.qvrl", "x"), dir("dir")},
     .errors = "a.qvrl:1:1: error: Unrecognized character: \"x\" [200]\n"
               "qvrlt-check: missing: No such file or directory\nqvrlt-check: dir: Is a directory\n",
     .status = 2},
    {.name = "version", .args = {"--version"}, .output = "qvrlt-check 1.0\n"},
};
// clang-format on

}  // namespace

// Gives other files access to the hand-written rows, whose table is private to this file. It
// returns a reference to an object that lasts until the program ends, so nothing is copied, unlike
// check_rows_from_qvrlt, which builds a new vector on each call. The rows derived from qvrlt are
// not in here; a caller that wants both has to ask for both. New rows should keep to the statuses
// used above: 1 for errors in a source, or for warnings under --werror, and 2 for wrong usage and
// unreadable files, which wins when both occur.
const std::vector<Case>& check_rows() { return cases; }

}  // namespace qvrlt_test
