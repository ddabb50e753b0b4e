// What the case tables expect the program to print, written once: traces, error messages, a sample byte.
#pragma once

#include <string>

namespace qvrlt_test {

// The eight digits of the letter A and a line feed: the smallest source that makes a byte.
inline const std::string A = "01000001\n";

inline std::string trace(const std::string& message, int line, int column) {
  return message + "\t| Ln " + std::to_string(line) + ", col " + std::to_string(column) + "\n";
}

// An error message that names a place in a source, with its code line.
inline std::string at(int line, int column, const std::string& message, int code) {
  return "Ln " + std::to_string(line) + ", col " + std::to_string(column) + ": " + message +
         "\t(Error Code: " + std::to_string(code) + ")\n";
}

inline std::string unrecognized(int line, int column, const std::string& character) {
  return at(line, column, "Unrecognized character: \"" + character + "\".", 200);
}

inline const std::string NO_INPUT = "No file was input. Please pass a quorvel file.\t(Error Code: 102)\n";

// Error 400, naming the step that failed.
inline std::string unsuccessful(const std::string& step) {
  return "Unsuccessful execution of the process: \"" + step + "\".\t(Error Code: 400)\n";
}

inline std::string cannot_open_input(const std::string& name) {
  return "Could not open input file: \"" + name + "\".\t(Error Code: 402)\n";
}

inline std::string cannot_open_output(const std::string& name) {
  return "Could not open output file: \"" + name + "\".\t(Error Code: 401)\n";
}

// The traces of a translation started from the command line up to its first character.
inline std::string opening() {
  return trace("Opening input and output files.", 1, 1) + trace("Successfully opened output file!", 1, 1) +
         trace("Successfully opened input file!", 1, 1);
}

// The files a run has open when it closes them: both, the input alone (the modulus check) or none (the menu
// ending).
enum class Open { both, input, none };

// The traces of closing a run's files at `line`, `column`.
inline std::string closing(int line, int column, Open open = Open::both) {
  std::string traces = trace("Closing input and output files.", line, column);
  if (open != Open::none) traces += trace("Closed input file!", line, column);
  if (open == Open::both) traces += trace("Closed output file!", line, column);
  return traces + trace("Freeing allocated memory.", line, column) + trace("Memory freed!", line, column);
}

// What the modulus check of `name` prints when `overflowing` bits are left over.
inline std::string modulus_result(const std::string& name, int overflowing) {
  return "\n\nFile \"" + name + "\" modbyte result:\n" + std::to_string(overflowing) + " bits are overflowing." +
         (overflowing == 0 ? "\tThe file consists of complete bytes, and translation results will be correct."
                           : "\tThe file doesn't have the right amount of bits to make complete byte.");
}

// The traces of an expansion at `line`, `column` up to the opening of its definition file.
inline std::string expansion_start(int line, int column) {
  return trace("Label detected.", line, column) + trace("Found name of label.", line, column) +
         trace("Found location of label.", line, column);
}

}  // namespace qvrlt_test
