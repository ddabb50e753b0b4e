// In-process checks of the run-support functions that have logic of their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include "qvrlt.h"

namespace {

TEST(OutputName, ExtensionFollowsTheProcessAtTheTimeOfTheCall) {
  const struct {
    std::int32_t process;
    const char* name;
    const char* expected;
  } rows[] = {
      {0, "out", "out.bin"},   {1, "out", "out.qvrl"}, {2, "out", "out.bin"},  {3, "out", "out.bin"},
      {0, "a.b", "a.b"},       {1, "a.b", "a.b"},      {1, "./out", "./out"},  {0, "", ".bin"},
      {1, "", ".qvrl"},        {0, "dir.d/x", "dir.d/x"},
      // Devices, existing or not, keep their names; only "/dev/" at the start counts.
      {0, "/dev/null", "/dev/null"}, {1, "/dev/stdout", "/dev/stdout"}, {0, "/dev/no-such", "/dev/no-such"},
      {0, "/tmp", "/tmp.bin"},  {1, "dev/null", "dev/null.qvrl"},       {0, "/dev", "/dev.bin"},
  };
  for (const auto& row : rows) {
    process = row.process;
    EXPECT_EQ(set_output_file_name(row.name), 0);
    EXPECT_EQ(output_file_name, row.expected) << row.name << " with process " << row.process;
  }
  process = 0;
}

// throw_error writes to standard output; the death-test child sends that to the captured error stream.
void fail_with(std::int32_t code, const char* detail) {
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  line = 3;
  column = 5;
  throw_error(code, detail);
}

TEST(ThrowError, UnknownCodeShowsPositionAndDetail) {
  EXPECT_EXIT(fail_with(999, "odd"), testing::ExitedWithCode(999 & 0xFF),
              testing::Eq("Ln 3, col 5: [UNKNOWN ERROR CODE] - MSG: \"odd\".\t(Error Code: 999)\n"));
}

TEST(ThrowError, CodeWithoutMessagePrintsOnlyTheCodeLine) {
  EXPECT_EXIT(fail_with(300, "hidden"), testing::ExitedWithCode(300 & 0xFF), testing::Eq("\t(Error Code: 300)\n"));
}

TEST(ThrowError, PositionAndDetailFilledIn) {
  EXPECT_EXIT(fail_with(200, "x"), testing::ExitedWithCode(200),
              testing::Eq("Ln 3, col 5: Unrecognized character: \"x\".\t(Error Code: 200)\n"));
  EXPECT_EXIT(fail_with(402, "in"), testing::ExitedWithCode(146),
              testing::Eq("Could not open input file: \"in\".\t(Error Code: 402)\n"));
}

}  // namespace
