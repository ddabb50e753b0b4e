// The interactive menu, driven through standard input.
#include "blackbox.h"
#include "expect.h"
#include "screens.h"

using namespace qvrlt_test;
using namespace std::string_literals;

namespace {

// The heading comes out once, before the first menu, and is not repeated when the menu is drawn
// again, so every expected output below holds it exactly once. With --monitor on the command line,
// the trace for enabling the interface comes before it. It ends without a line feed because menu()
// opens with two.
const std::string TITLE = "\n\nQuorvel Translator (QVRLT) | User Interface";

// Each call stands for one drawing of the menu, so a case needs one call for every entry that
// brings it back. Input "4\n4\n7\n" gives OFF, ON, OFF, and the five refused numbers 0, 8, -1, +0
// and 99999999999 before a 7 give six menus with OFF. An entry that is no number drops the rest of
// its line: "abc 1" costs one menu and the 1 starts no translation. "4x" costs two, as the 4
// toggles first and the x is then refused as an entry of its own.
std::string menu(bool monitoring = false) {
  // The first literal is wrapped in std::string because + cannot join two character pointers, and
  // the conditional needs its parentheses because + binds tighter than ?:. The text ends in a
  // blank and no line feed: the typed entry is not echoed to standard output, so whatever the
  // program prints next follows the prompt directly.
  return std::string("\n\n----------------\n\nMonitoring: ") + (monitoring ? "ON" : "OFF") +
         "\n\nPlease select an option:\n\t1. Translate file\n\t2. De-ranslate file (reverse translation)\n"
         "\t3. Modulus file\n\t4. Toggle monitoring\n\t5. Display help menu\n\t6. Display version menu\n"
         "\t7. Exit\n\nENTER OPTION NUMBER: ";
}

// A run that succeeds ends with this text and then waits for one more line, which is why the
// inputs carry an extra line feed before the 7. In "1\na.qvrl\n\n\n7\n" the lines are the option,
// the input name, an empty output name that selects the default, ENTER, and exit. A failed run
// ends the program before this text, so those cases leave it out. The help and version screens
// wait with the second half alone, without "Done.".
const std::string DONE = "Done.\n\nPress ENTER to continue";

// `out` is the name the program settles on, not what was typed: for an empty line, or input that
// ends at the second prompt, the caller passes "output.bin", while a typed "out" stays "out". An
// empty input name still counts as a name and reaches the second prompt. Input that ends at the
// first prompt leaves the menu right there, so such cases spell that prompt out instead of calling
// this.
std::string translating(const std::string& in, const std::string& out) {
  // The final line feed puts whatever the run writes on a line of its own: with /dev/stdout as the
  // output, the translated "A" comes here and DONE follows it at once, while an error message
  // takes the same place. Both names are joined as std::string, so one built with the s suffix,
  // such as "b\0c"s, keeps the part after its NUL.
  return "\nProcess: Translation\nEnter input file (file you wish to translate): "
         "\nEnter the output file name (Default - \"output.bin\"): Translating \"" +
         in + "\" to \"" + out + "\"...\n";
}

// Works as translating() does, with "reversed.qvrl" as the default the caller passes when the
// output line is empty. Opening the files comes after both names are known and this message is
// printed, so the error for the input "none" follows the whole text, and no reversed.qvrl may
// remain.
std::string reversing(const std::string& in, const std::string& out) {
  // The line feed in front of the second prompt is the program's own: the first prompt ends
  // without one, and the line feed typed after the name does not show in the captured output. The
  // message then follows the second prompt on the same line.
  return "\nProcess: Reverse Translation\nEnter input file (file you wish to reverse translate): "
         "\nEnter the output file name (Default - \"reversed.qvrl\"): Reverse translating \"" +
         in + "\" to \"" + out + "\"...\n";
}

// `overflowing` is the number of binary digits left after the last whole byte, so "0101" gives 4
// and "0\n\n" gives 1, line feeds not counting. This helper fits only a successful check without
// monitoring: traces fall between the message and the result, and a failed open has no result at
// all, so those cases write the text out by hand.
std::string checking(const std::string& in, int overflowing) {
  // `in` goes into both the message and the result, so the two mentions cannot drift apart. The
  // two closing line feeds come after the input is closed, not straight after the result: with
  // monitoring on, the traces of closing(3, 1, Open::input) stand between them.
  return "\nProcess: Modulus File\nEnter input file (file you wish to check): Checking 8 bit divisibility for \"" + in +
         "\"...\n" + modulus_result(in, overflowing) + "\n\n";
}

// One case to an entry, laid out by hand.
// clang-format off
const std::vector<Case> cases = {
    {.name = "menu exit first", .args = {"--interface"}, .input = "7\n", .output = TITLE + menu()},
    {.name = "menu translate with the default output", .args = {"--interface"}, .files = {file("a.qvrl", A)},
     .input = "1\na.qvrl\n\n\n7\n", .output = TITLE + menu() + translating("a.qvrl", "output.bin") + DONE + menu(),
     .after = {file("output.bin", "A")}},
    {.name = "menu typed output name gets no extension", .args = {"--interface"}, .files = {file("a.qvrl", A)},
     .input = "1\na.qvrl\nout\n\n7\n", .output = TITLE + menu() + translating("a.qvrl", "out") + DONE + menu(),
     .after = {file("out", "A")}},
    {.name = "menu names keep their blanks", .args = {"--interface"}, .files = {file(" a b ", A)},
     .input = "1\n a b \n o u t \n\n7\n", .output = TITLE + menu() + translating(" a b ", " o u t ") + DONE + menu(),
     .after = {file(" o u t ", "A")}},
    {.name = "menu discards one character after the option", .args = {"--interface"}, .files = {file("a.qvrl", A)},
     .input = "1 a.qvrl\n\n\n7\n", .output = TITLE + menu() + translating("a.qvrl", "output.bin") + DONE + menu(),
     .after = {file("output.bin", "A")}},
    {.name = "menu names replace those of the command line", .args = {"x.qvrl", "-o", "y", "--interface"},
     .files = {file("a.qvrl", A)}, .input = "1\na.qvrl\n\n\n7\n",
     .output = TITLE + menu() + translating("a.qvrl", "output.bin") + DONE + menu(),
     .after = {file("output.bin", "A")}},
    {.name = "menu reverse with the default output", .args = {"--interface"}, .files = {file("a.bin", "A")},
     .input = "2\na.bin\n\n\n7\n", .output = TITLE + menu() + reversing("a.bin", "reversed.qvrl") + DONE + menu(),
     .after = {file("reversed.qvrl", A)}},
    {.name = "menu reverse with a typed output", .args = {"--interface"}, .files = {file("a.bin", "A")},
     .input = "2\na.bin\nr\n\n7\n", .output = TITLE + menu() + reversing("a.bin", "r") + DONE + menu(),
     .after = {file("r", A)}},
    {.name = "menu modulus check", .args = {"--interface"}, .files = {file("a.qvrl", "0101")},
     .input = "3\na.qvrl\n\n7\n", .output = TITLE + menu() + checking("a.qvrl", 4) + DONE + menu()},
    {.name = "menu toggles monitoring", .args = {"--interface"}, .input = "4\n4\n7\n",
     .output = TITLE + menu() + menu(true) + menu()},
    {.name = "menu with monitoring from the command line", .args = {"--monitor", "--interface"}, .input = "7\n",
     .output = trace("Enabling interface.", 1, 1) + TITLE + menu(true) + closing(1, 1, Open::none) +
               trace("Exiting interface.", 1, 1) + trace("Process complete.", 1, 1)},
    {.name = "menu monitoring switched on stays for the end", .args = {"--interface"}, .input = "4\n7\n",
     .output = TITLE + menu() + menu(true) + closing(1, 1, Open::none) +
               trace("Exiting interface.", 1, 1) + trace("Process complete.", 1, 1)},
    {.name = "menu positions start afresh for each run", .args = {"--interface"},
     .files = {file("a.qvrl", "0\n\n"), file("b.qvrl", "x")}, .input = "4\n3\na.qvrl\n\n1\nb.qvrl\n\n",
     .output = TITLE + menu() + menu(true) + "\nProcess: Modulus File\nEnter input file (file you wish to check): "
               "Checking 8 bit divisibility for \"a.qvrl\"...\n" +
               trace("Modulus file process detected. An output file will not be generated.", 1, 1) +
               trace("Successfully opened input file!", 1, 1) +
               modulus_result("a.qvrl", 1) + closing(3, 1, Open::input) + "\n\n" + DONE +
               menu(true) + translating("b.qvrl", "output.bin") + trace("Opening input and output files.", 1, 1) +
               trace("Successfully opened output file!", 1, 1) + trace("Successfully opened input file!", 1, 1) +
               trace("Caught unrecognized character.", 1, 1) +
               unrecognized(1, 1, "x"),
     .status = 200},
    // Only the run's messages leave standard output when it is the output; the menu's screens stay.
    {.name = "menu translation to standard output", .args = {"--interface"}, .files = {file("a.qvrl", A)},
     .input = "4\n1\na.qvrl\n/dev/stdout\n\n7\n",
     .output = TITLE + menu() + menu(true) + translating("a.qvrl", "/dev/stdout") + "A" + DONE + menu(true) +
               trace("Closing input and output files.", 1, 1) + trace("Freeing allocated memory.", 1, 1) +
               trace("Memory freed!", 1, 1) + trace("Exiting interface.", 1, 1) + trace("Process complete.", 1, 1),
     .errors = opening() + trace("Byte full. Pushing byte to output file.", 1, 8) + trace("Byte push done.", 1, 8) +
               trace("Byte and position reset.", 1, 8) + trace("Closing input and output files.", 2, 1) +
               trace("Closed input file!", 2, 1) + trace("Closed output file!", 2, 1) +
               trace("Freeing allocated memory.", 2, 1) + trace("Memory freed!", 2, 1)},
    {.name = "menu error with standard output as the output", .args = {"--interface"}, .files = {file("a.qvrl", "0x")},
     .input = "1\na.qvrl\n/dev/stdout\n", .output = TITLE + menu() + translating("a.qvrl", "/dev/stdout"),
     .errors = "Ln 1, col 2: Unrecognized character: \"x\".\t(Error Code: 200)\n", .status = 200},
    {.name = "menu help", .args = {"--interface"}, .input = "5\n\n7\n",
     .output = TITLE + menu() + HELP_SCREEN + "Press ENTER to continue" + menu()},
    {.name = "menu version", .args = {"--interface"}, .input = "6\n\n7\n",
     .output = TITLE + menu() + VERSION_SCREEN + "Press ENTER to continue" + menu()},
    {.name = "menu other numbers", .args = {"--interface"}, .input = "0\n8\n-1\n+0\n 99999999999\n7\n",
     .output = TITLE + menu() + menu() + menu() + menu() + menu() + menu()},
    {.name = "menu number followed by text", .args = {"--interface"}, .input = "4x\n7\n",
     .output = TITLE + menu() + menu(true) + menu(true) + closing(1, 1, Open::none) +
               trace("Exiting interface.", 1, 1) + trace("Process complete.", 1, 1)},
    {.name = "menu entry that is no number", .args = {"--interface"}, .input = "abc 1\n- 3\n7\n",
     .output = TITLE + menu() + menu() + menu()},
    {.name = "menu empty input name", .args = {"--interface"}, .input = "1\n\n\n",
     .output = TITLE + menu() + translating("", "output.bin") + cannot_open_input(""),
     .status = 146, .absent = {"output.bin"}},
    {.name = "menu error ends the program", .args = {"--interface"}, .input = "2\nnone\n\n7\n",
     .output = TITLE + menu() + reversing("none", "reversed.qvrl") +
               cannot_open_input("none"),
     .status = 146, .absent = {"reversed.qvrl"}},
    {.name = "menu translation onto a full disk", .args = {"--interface"},
     .files = {file("a.qvrl", A), soft_link("full.bin", "/dev/full")}, .input = "1\na.qvrl\nfull.bin\n\n7\n",
     .output = TITLE + menu() + translating("a.qvrl", "full.bin") +
               unsuccessful("translate()"),
     .status = 144},
    {.name = "menu reverse onto a full disk", .args = {"--interface"},
     .files = {file("a.bin", "A"), soft_link("full.qvrl", "/dev/full")}, .input = "2\na.bin\nfull.qvrl\n\n7\n",
     .output = TITLE + menu() + reversing("a.bin", "full.qvrl") +
               unsuccessful("reverse()"),
     .status = 144},
    {.name = "menu input name holding a NUL names no file", .args = {"--interface"}, .files = {file("a.qvrl", "0101")},
     .input = "3\na.qvrl\0x\n\n7\n"s,
     .output = TITLE + menu() + "\nProcess: Modulus File\nEnter input file (file you wish to check): "
               "Checking 8 bit divisibility for \"a.qvrl\0x\"...\n"s + cannot_open_input("a.qvrl\0x"s),
     .status = 146},
    {.name = "menu output name holding a NUL names no file", .args = {"--interface"}, .files = {file("a.qvrl", A)},
     .input = "1\na.qvrl\nb\0c\n\n7\n"s,
     .output = TITLE + menu() + translating("a.qvrl", "b\0c"s) + "Could not open output file: \"b\0c\".\t(Error Code: 401)\n"s,
     .status = 145},
    {.name = "menu no bits carried into the next translation", .args = {"--interface"},
     .files = {file("seven.qvrl", "0100000"), file("eight.qvrl", "01000010")},
     .input = "1\nseven.qvrl\n7.bin\n\n1\neight.qvrl\n8.bin\n\n7\n",
     .output = TITLE + menu() + translating("seven.qvrl", "7.bin") + DONE + menu() +
               translating("eight.qvrl", "8.bin") + DONE + menu(),
     .after = {file("7.bin", ""), file("8.bin", "B")}},

    // Standard input ending at every kind of prompt.
    {.name = "menu input ends at the option", .args = {"--interface"}, .output = TITLE + menu()},
    {.name = "menu input ends after blanks", .args = {"--interface"}, .input = " \n\t", .output = TITLE + menu()},
    {.name = "menu input ends in the input name", .args = {"--interface"}, .files = {file("a.qvrl", A)},
     .input = "1\na.qvrl", .output = TITLE + menu() + translating("a.qvrl", "output.bin") + DONE + menu(),
     .after = {file("output.bin", "A")}},
    {.name = "menu input ends in the output name", .args = {"--interface"}, .files = {file("a.qvrl", A)},
     .input = "1\na.qvrl\nb.bin", .output = TITLE + menu() + translating("a.qvrl", "b.bin") + DONE + menu(),
     .after = {file("b.bin", "A")}},
    {.name = "menu input ends at enter", .args = {"--interface"}, .input = "5\n",
     .output = TITLE + menu() + HELP_SCREEN + "Press ENTER to continue" + menu()},
    {.name = "menu input ends right after the option", .args = {"--interface"}, .input = "3",
     .output = TITLE + menu() + "\nProcess: Modulus File\nEnter input file (file you wish to check): "},
    {.name = "menu input ends at the input name leaves the menu", .args = {"--interface", "--monitor"},
     .files = {file("output.bin", "keep")}, .input = "1\n",
     .output = trace("Enabling interface.", 1, 1) + TITLE + menu(true) +
               "\nProcess: Translation\nEnter input file (file you wish to translate): " +
               closing(1, 1, Open::none) + trace("Exiting interface.", 1, 1) + trace("Process complete.", 1, 1)},
    {.name = "menu input ends at the reverse input name", .args = {"--interface"},
     .files = {file("reversed.qvrl", "keep")}, .input = "2",
     .output = TITLE + menu() + "\nProcess: Reverse Translation\nEnter input file (file you wish to reverse translate): "},
    {.name = "menu input ends at the output name gives the default", .args = {"--interface"},
     .files = {file("a.qvrl", A)}, .input = "1\na.qvrl\n",
     .output = TITLE + menu() + translating("a.qvrl", "output.bin") + DONE + menu(), .after = {file("output.bin", "A")}},
};
// clang-format on

}  // namespace

// Inputs with a NUL need the s suffix, and so does the expected text, or the literal would end at
// the NUL and the case would test a shorter name. The case about carried bits depends on the order
// of its two runs: the seven digits 0100000 yield an empty file, and if they were kept, the next
// source, 01000010, would start with 01000000 and give "@" instead of "B". Input that ends at the
// option, at an input name or at ENTER leads out of the menu without an error message.
QVRLT_CASES(Menu, cases)
