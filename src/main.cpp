// Entry point of qvrlt: reads the command line into the run state and starts one process.

#include <string_view>

#include "io/output_guard.h"
#include "io/program.h"
#include "qvrlt.h"

namespace {

// Running out of memory is an error of the step that needed it, with the output cleaned up as usual.
[[noreturn]] void report_out_of_memory() { fail_running_step(); }

bool is_one_of(std::string_view argument, std::initializer_list<std::string_view> flags) {
  for (std::string_view flag : flags)
    if (argument == flag) return true;
  return false;
}

// Arguments take effect from left to right and a later one overwrites an earlier one: "-r -8"
// leaves the modulus check selected, and of two input names the last is kept. Errors and the help
// and version flags end the program at the argument where they are met, so whatever follows is not
// looked at.
void read_arguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // The empty test comes first because an empty view has no character 0 to read. A lone "-" is
    // not taken as a name: it matches no flag below and ends in error 100.
    if (argument.empty() || argument[0] != '-') {
      if (set_input_file_name(argument) != 0) throw_error(400, "set_input_file_name(argv[++i])");
    } else if (is_one_of(argument, {"--output", "-o"})) {
      if (i + 1 == argc) throw_error(101, argument);
      // The increment consumes the value whatever it looks like, so "-o -r" passes "-r" as the
      // name and does not select reversing.
      if (set_output_file_name(argv[++i]) != 0) throw_error(400, "set_output_file_name(argv[++i])");
    } else if (is_one_of(argument, {"--input", "-i"})) {
      if (i + 1 == argc) throw_error(101, argument);
      if (set_input_file_name(argv[++i]) != 0) throw_error(400, "set_input_file_name(argv[++i])");
    } else if (is_one_of(argument, {"--reverse", "-r"})) {
      process = PROCESS_REVERSE;
    } else if (is_one_of(argument, {"--modbytes", "-8"})) {
      process = PROCESS_MODULUS_CHECK;
    } else if (is_one_of(argument, {"--help", "-h"})) {
      help();
      exit_program(0);
    } else if (is_one_of(argument, {"--version", "--ver", "-v"})) {
      version();
      exit_program(0);
    } else if (argument == "--monitor") {
      monitor_flag = true;
    } else if (argument == "--interface") {
      process = PROCESS_MENU;
    } else {
      throw_error(100, argument);
    }
  }
}

void require_input() {
  if (!input_file_name) throw_error(102, "");
}

void run_selected_process() {
  switch (process) {
    case PROCESS_TRANSLATE:
      require_input();
      // The default is filled in only here, once all arguments are read, so a name given anywhere
      // on the command line wins.
      if (!output_file_name && set_output_file_name(DEFAULT_OUTPUT_NAME) != 0)
        throw_error(400, "set_output_file_name(DEFAULT_OUTPUT_NAME)");
      if (translate() != 0) throw_error(400, TRANSLATE_STEP);
      break;
    case PROCESS_REVERSE:
      require_input();
      if (!output_file_name && set_output_file_name(REVERSE_OUTPUT_NAME) != 0)
        throw_error(400, "set_output_file_name(REVERSE_OUTPUT_NAME)");
      if (reverse() != 0) throw_error(400, REVERSE_STEP);
      break;
    case PROCESS_MODULUS_CHECK:
      require_input();
      if (modbyte() != 0) throw_error(400, MODBYTE_STEP);
      break;
    default:
      // The menu asks for its file names itself, so no input is required beforehand.
      if (interface() != 0) throw_error(400, INTERFACE_STEP);
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  start_program({"qvrlt", 1, 1, ClosedOutput::said_on_standard_error, true, report_out_of_memory, say_messages_lost});
  install_signal_handlers();
  read_arguments(argc, argv);
  run_selected_process();
  // Reached only after success, since throw_error does not return.
  mon("Process complete.");
  exit_program(0);
}
