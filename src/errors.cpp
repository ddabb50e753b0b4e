// Errors of qvrlt: the error table, the report of an error, qvrlt's message of it, the texts of diagnostics, and
// the end of the program.
#include <unistd.h>

#include <cstdlib>

#include "io/message.h"
#include "io/output_guard.h"
#include "io/program.h"
#include "qvrlt.h"

namespace {

using enum ErrorPlacement;

constexpr ErrorEntry ERROR_TABLE[] = {
    {100, none, none, "Unrecognized flag: \"%s\""},
    {101, none, none, "No argument passed for the flag: \"%s\""},
    {102, none, none, "No file was input. Please pass a quorvel file"},
    {200, file, file, "Unrecognized character: \"%s\""},
    {300, none, none, ""},
    {301, file, file, "Cannot use label expansion inside of label definition"},
    {302, file, file, "Cannot define labels inside of label definitions"},
    {303, expansion, expansion, "Unclosed label expansion"},
    {304, expansion, expansion, "No '@' character was found to specify label definition location"},
    {305, expansion, expansion, "Could not open label definition location file: \"%s\""},
    // The search ends at the end of the file searched, but it is the expansion that names what is missing.
    {306, file, expansion, "Could not find label definition in file: \"%s\"", "label \"%s\" is not defined in %s"},
    {307, file, file, "Unclosed label found in file: \"%s\""},
    {308, file, file, "Unclosed label definition found in file: \"%s\""},
    {400, none, none, "Unsuccessful execution of the process: \"%s\""},
    {401, none, none, "Could not open output file: \"%s\""},
    {402, none, none, "Could not open input file: \"%s\""},
};

constexpr ErrorEntry UNKNOWN_CODE = {0, file, file, "[UNKNOWN ERROR CODE] - MSG: \"%s\""};

}  // namespace

std::span<const ErrorEntry> error_entries() { return ERROR_TABLE; }

const ErrorEntry& error_entry(std::int32_t code) {
  for (const ErrorEntry& entry : ERROR_TABLE)
    if (entry.code == code) return entry;
  return UNKNOWN_CODE;
}

namespace {

constexpr std::string_view POSITION = "Ln %d, col %d: ";

// Hands `text` the pieces of the code's message, with `detail` for its "%s" and `at` for its position: a
// code without a text has an empty message; the others end in ".", after the position if they stand at
// one. Nothing is allocated, since running out of memory is reported through here.
template <typename Text, typename Detail>
void compose_message(const ErrorEntry& entry, const SavedPosition& at, Text text, Detail detail) {
  if (entry.text.empty()) return;
  if (entry.in_message != none) fill_message(POSITION, {at.line, at.column}, text, detail);
  fill_message(entry.text, {}, text, detail);
  text(".");
}

}  // namespace

std::string error_message(std::int32_t code) {
  std::string message;
  const ErrorEntry& entry = error_entry(code);
  if (entry.text.empty()) return message;
  if (entry.in_message != none) message = POSITION;
  return message.append(entry.text).append(".");
}

namespace {

// The file whose characters the position counts: the one searched for a definition, once it is open.
std::string_view file_being_read() {
  const Expansion* expansion = run_support.expansion;
  if (expansion != nullptr && expansion->reading_definitions && !expansion->path.empty()) return expansion->path;
  return input_file_name ? std::string_view(*input_file_name) : std::string_view();
}

// qvrlt's consumer: the message with the detail as shown to the reader, and the code line after it.
void print_error(const ErrorReport& report) {
  const auto text = [](std::string_view piece) { print(Channel::messages, piece); };
  const bool at_expansion = error_entry(report.code).in_message == expansion && report.expansion != nullptr;
  const SavedPosition& at = at_expansion ? report.expansion->opening : report.at;
  compose_message(error_entry(report.code), at, text, [&report] { print_shown(Channel::messages, report.detail); });
  text("\t(Error Code: ");
  print_int(Channel::messages, report.code);
  text(")\n");
}

// Nothing buffered is written: the output is undone as far as the guard allows, then closed.
void remove_output() {
  undo_output();
  if (!ofile) return;
  if (ofile->fd >= 0) ::close(ofile->fd);
  ofile.reset();
}

}  // namespace

void throw_error(std::int32_t code, std::string_view detail, std::optional<unsigned char> offending) {
  const ErrorReport report{code, detail, offending, file_being_read(), save_position(), run_support.expansion};
  const TranslationEvents* events = run_support.events;
  int status = code & 0xFF;
  if (events != nullptr && events->error != nullptr)
    status = events->error(events->context, report);
  else
    print_error(report);
  flush_stdout();
  remove_output();
  if (ifile) {
    close_in_stream(*ifile);
    ifile.reset();
  }
  output_file_name.reset();
  input_file_name.reset();
  exit_program(status);
}

std::string diagnostic_text(const ErrorReport& report) {
  const ErrorEntry& entry = error_entry(report.code);
  const std::string_view format = entry.diagnostic_text.empty() ? entry.text : entry.diagnostic_text;
  // The rejected character itself, also a NUL, which qvrlt's message shows as an empty text.
  const char offending = static_cast<char>(report.offending.value_or(0));
  const std::string_view detail = report.offending ? std::string_view(&offending, 1) : report.detail;
  // A diagnostic text with two "%s" names the label first: the expansion's name, then the detail.
  const bool names_label = report.expansion != nullptr && format.find("%s") != format.rfind("%s");
  std::string text;
  int details = 0;
  fill_message(
      format, {}, [&text](std::string_view piece) { text += piece; },
      [&] { text += shown_in_hex(names_label && details++ == 0 ? std::string_view(report.expansion->name) : detail); });
  return text + " [" + std::to_string(report.code) + "]";
}

std::string leftover_bits_warning(unsigned bits) {
  return std::to_string(bits) + (bits == 1 ? " bit left over at the end is" : " bits left over at the end are") +
         " not written";
}

void exit_program(int status) { finish_program(status); }

// Messages that could not be written make a run unsuccessful; standard error is all that is left to say so.
int say_messages_lost(int status) {
  if (status != 0) return status;
  std::string message;
  const auto append = [&message](std::string_view text) { message += text; };
  fill_message(error_message(400), {line, column}, append, [&append] { append("flush_stdout()"); });
  message += "\t(Error Code: 400)\n";
  write_standard_error(message);
  return 400 & 0xFF;
}
