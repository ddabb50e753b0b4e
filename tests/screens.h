// The help and version screens exactly as the program prints them, shared by the command-line and
// menu cases.
#pragma once

#include <string>

namespace qvrlt_test {

// Compared as a whole, so each tab, space and line feed counts, including the two line feeds
// before the title and the three at the end. Being inline, it is one object for all files that
// include this header.
inline const std::string HELP_SCREEN =
    "\n\nQuorvel Translator (QVRLT) | Help\n\n"
    "----------------\n\n"
    "Syntax: QVRLT 'file.qvrl'\n\n"
    "Flags:\n"
    "+\t -o [string], --output [string]: Changes the output file name.\n"
    "+\t -i [string], --input [string]: Selects the input file.\n"
    "+\t -r, --reverse: Translates binary files into editable qvrl format.\n"
    "+\t -8, --modbytes: Checks to find if the QVRL in file is divisible by 8 (to catch incomplete bytes).\n"
    "+\t -h, --help: Displays help menu.\n"
    "+\t -v, --ver, --version: Displays QVRLT version information.\n"
    "+\t --monitor: Prints translation process.\n"
    "+\t --interface: Allows for UI/menu use of QVRLT over command.\n"
    "\n\n";

// A new version number must be changed here as well as in the program. The version row in
// check_cases.cpp spells out its own text for qvrlt-check and does not follow this one.
inline const std::string VERSION_SCREEN =
    "\n\nQuorvel Translator (QVRLT) | Version\n\n"
    "----------------\n\n"
    "Version: v1.0\n\n"
    "Released: __ _________, 2026\n"
    "qvrlt turns Quorvel source, bits written as text, into binary files,\n"
    "and any file of bytes back into Quorvel source.\n"
    "Written by the qvrlt developers for hand-made fixtures, headers and packets.\n"
    "Free to use and share; see the README and the manual for the notation.\n"
    "\n\n";

}  // namespace qvrlt_test
