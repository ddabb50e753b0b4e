// Black-box cases: run a real program of qvrlt in a fresh directory and compare everything it leaves.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvrlt_test {

enum class Kind { regular, directory, symlink, hardlink };

// A file system entry made before the run; for links, `content` names the target.
struct Entry {
  std::string name;
  std::string content;
  Kind kind = Kind::regular;
};

inline Entry file(std::string name, std::string content) { return {std::move(name), std::move(content)}; }
inline Entry dir(std::string name) { return {std::move(name), "", Kind::directory}; }
inline Entry soft_link(std::string name, std::string target) {
  return {std::move(name), std::move(target), Kind::symlink};
}
inline Entry hard_link(std::string name, std::string target) {
  return {std::move(name), std::move(target), Kind::hardlink};
}

// Where a row's error stands, so that qvrlt-check's rows can be made from qvrlt's: the file, and for an error
// met while a label expands, the expansion as written (blanks removed) and the position of its "*".
struct ErrorPlace {
  std::string file;
  std::string expansion;
  int line = 0;
  int column = 0;
};

inline ErrorPlace in(std::string file) { return {std::move(file)}; }
inline ErrorPlace expanded_in(std::string file, std::string expansion, int line, int column) {
  return {std::move(file), std::move(expansion), line, column};
}

// What a row's outputs call the directory the program runs in.
inline constexpr const char* WORK_DIRECTORY = "<work>";

struct Case {
  std::string name;
  std::vector<std::string> args;
  std::vector<Entry> files;  // made before the run; unchanged afterwards unless listed below
  std::string input;         // standard input
  std::string output;        // exact standard output
  std::string errors;        // exact standard error
  int status = 0;
  std::vector<Entry> after;         // files that must hold exactly this afterwards
  std::vector<std::string> absent;  // names that must not exist afterwards
  int max_open_files = 0;           // RLIMIT_NOFILE for the run when not 0
  ErrorPlace error_in;              // set on rows whose error qvrlt-check must report alike
};

inline void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string repeat(const std::string& text, std::size_t times);

// The pieces of a run, for tests that run other programs on a row's files: `make_entry` under `root`.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
void make_entry(const std::string& root, const Entry& entry);
void remove_tree(const std::string& path);

// Runs one case and reports every difference through gtest.
void run_case(const Case& c);

class CaseTest : public testing::TestWithParam<Case> {};

std::string case_name(const testing::TestParamInfo<Case>& info);

// Every table of the binary, for rows made from other rows; filled before any test runs.
std::vector<const std::vector<Case>*>& case_tables();
inline bool register_table(const std::vector<Case>& table) {
  case_tables().push_back(&table);
  return true;
}

}  // namespace qvrlt_test

// A binary that only reads the tables (qvrlt-check's) defines QVRLT_CASE_TABLES_ONLY.
#ifdef QVRLT_CASE_TABLES_ONLY
#define QVRLT_CASES(suite, table)                                    \
  namespace {                                                        \
  const bool suite##_registered = qvrlt_test::register_table(table); \
  }
#else
#define QVRLT_CASES(suite, table)                                                     \
  namespace {                                                                         \
  class suite : public qvrlt_test::CaseTest {};                                       \
  TEST_P(suite, Case) { qvrlt_test::run_case(GetParam()); }                           \
  INSTANTIATE_TEST_SUITE_P(, suite, testing::ValuesIn(table), qvrlt_test::case_name); \
  }
#endif
