// Entry point of qvrlt-dump: reads the options, opens the input and the output, and dumps the range.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dump/dump.h"
#include "dump/revert.h"
#include "io/output_guard.h"

namespace {

constexpr std::size_t OUTPUT_SIZE = std::size_t{1} << 18;

bool same_regular_file(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Dumping a file into itself would destroy it, or, appending, never end.
void refuse_output_that_is_input(const DumpInput& input, const DumpOptions& options) {
  struct stat in_info {};
  struct stat out_info {};
  if (::fstat(input.stream.fd, &in_info) != 0) return;
  const bool to_stdout = options.output == "-";
  const bool found =
      to_stdout ? ::fstat(STDOUT_FILENO, &out_info) == 0 : ::stat(options.output.c_str(), &out_info) == 0;
  if (found && same_regular_file(in_info, out_info))
    fail_program((to_stdout ? std::string("standard output") : shown_name(options.output)) + ": is the input file");
}

OutStream open_dump_output(const DumpOptions& options) {
  if (options.output == "-") return out_stream_on(STDOUT_FILENO, OUTPUT_SIZE);
  OutStream out;
  errno = 0;
  if (!open_out_stream(out, options.output)) fail_on(shown_name(options.output), errno != 0 ? errno : ENOENT);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  start_program({DUMP_PROGRAM, STATUS_USAGE, STATUS_FAILED, ClosedOutput::fails, false, nullptr, nullptr});
  install_signal_handlers();
  const DumpOptions options = read_dump_options(argc, argv);
  if (options.revert) revert_dump(options);

  DumpInput input = open_dump_input(options.input);
  refuse_output_that_is_input(input, options);
  const DumpRange range = find_range(input, options);
  OutStream out = open_dump_output(options);
  const std::string output_shown = options.output == "-" ? "standard output" : shown_name(options.output);

  const HeaderFacts facts{input.is_standard_input ? std::string() : options.input, range.start, range.length,
                          options.output == "-" ? std::string() : options.output};
  if (!options.plain) write_header(out, facts);
  LineWriter writer{&out, options.plain ? 1 : options.columns, options.plain, range.start};
  const std::uint64_t dumped = dump_range(input, range, writer);
  finish_dump_lines(writer);
  if (!options.plain && !range.length) write_trailer(out, dumped);
  if (!finish_out_stream(out)) fail_on(output_shown, out.error);
  // A signal from here on waits for the exit: it cannot take back a dump that is complete.
  complete_output();
  std::_Exit(0);
}
