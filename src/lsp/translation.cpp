// qvrlt-lsp's round over a buffer: the translator run with fresh state in a child of the buffer's rounds, its
// events told as the translator's own places, placed as qvrlt-check places them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "io/overlay.h"
#include "lsp/lsp.h"
#include "qvrlt.h"
#include "rounds/error_notes.h"
#include "rounds/findings.h"

namespace {

// What a round gathers from its translation's events.
struct BufferRun {
  Rounds* rounds = nullptr;
  const Expansion* expansion = nullptr;  // the expansion in progress: which file the position names
  // The definition files of every round, in the order met, and the first expansion of each.
  std::vector<std::string> definition_files;
  std::unordered_map<std::string, Expansion> first_expansions;
  bool source_searched = false;  // an expansion names the buffer's own definitions
  std::string bytes;             // a ByteRecord for each byte written, when asked for
  bool expansion_since = false;  // the next byte holds bits of an expansion
  std::uint64_t expansions = 0;
  ByteBeginnings beginnings;              // in the round that locates the bits left over
  std::optional<std::string> error_hint;  // what the character an error rejects says of its file
};

BufferRun& run_of(void* context) { return *static_cast<BufferRun*>(context); }

bool in_definition_file(const BufferRun& run) { return run.expansion != nullptr && run.expansion->reading_definitions; }

Json place(const SavedPosition& at, const std::string& file = {}) {
  return {{"file", file}, {"line", at.line}, {"column", at.column}};
}

// A place in the definition file `in_file` reads is told with the expansion's "*" in the buffer, as the note
// says it. False when an earlier round gave the same diagnostic.
bool add(BufferRun& run, int severity, const SavedPosition& at, const Expansion* in_file, std::string message,
         int code = 0, Json notes = Json::array()) {
  Json diagnostic = {{"severity", severity}, {"message", std::move(message)}, {"code", code}, {"notes", notes}};
  diagnostic["place"] = place(at, in_file != nullptr ? in_file->path : std::string());
  if (in_file != nullptr) {
    const Expansion& expansion = *in_file;
    diagnostic["expansion"] = place(expansion.opening);
    diagnostic["expansion"]["text"] =
        shown_in_hex(std::string(1, EXPANSION_MARK) + expansion.name + LOCATION_MARK + expansion.path + EXPANSION_MARK);
  }
  const std::string text = diagnostic.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (run.rounds->said.contains(text)) return false;
  send_record(*run.rounds, DIAGNOSTIC_RECORD, {text});
  return true;
}

void send_bytes(const BufferRun& run) {
  if (!run.bytes.empty()) send_record(*run.rounds, BYTES_RECORD, {run.bytes});
}

// Placed as qvrlt-check places it; the same error again means its blank changed nothing, and the rounds stop.
int report_error(void* context, const ErrorReport& error) {
  BufferRun& run = run_of(context);
  run.expansion = error.expansion;
  const ErrorPlacement placement = error_entry(error.code).in_diagnostic;
  const bool definition_file = in_definition_file(run) && placement != ErrorPlacement::expansion;
  SavedPosition at =
      placement == ErrorPlacement::expansion && error.expansion != nullptr ? error.expansion->opening : error.at;
  if (placement == ErrorPlacement::none) at.line = at.column = 0;
  // The notes' places, as the error's, in the file being read.
  const std::string file = definition_file ? run.expansion->path : std::string();
  Json notes = Json::array();
  if (run.error_hint) notes.push_back({{"place", place(at, file)}, {"message", *run.error_hint}});
  for (const ErrorNote& note : error_notes(error, run.rounds->source))
    notes.push_back({{"place", note.at ? place(*note.at, note.path) : place(at, file)}, {"message", note.message}});
  int status = 0;
  if (add(run, LSP_ERROR, at, definition_file ? run.expansion : nullptr, diagnostic_text(error), error.code,
          std::move(notes))) {
    tell_error(*run.rounds);
    if (placement != ErrorPlacement::none && ask_for_blank(*run.rounds, error)) status = ROUND_GOES_ON;
  }
  send_bytes(run);
  return status;
}

// An open buffer standing for the file is read in its place. Asked at every expansion: the overlay last.
bool may_block(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) &&
         overlaid_text(path) == nullptr;
}

void note_expansion(void* context, const Expansion& expansion) {
  BufferRun& run = run_of(context);
  run.expansion = &expansion;
  run.expansion_since = true;  // the byte it completes first holds no bit of the buffer's at the place told
  ++run.expansions;
  if (run.rounds->locating_leftover_bits) note_entry(run.beginnings, bits_pushed());
  run.source_searched = run.source_searched || expansion.path.empty();
  // Each path once: a FIFO or a device ends the round at its first expansion.
  if (expansion.path.empty() || !run.first_expansions.try_emplace(expansion.path, expansion).second) return;
  send_record(*run.rounds, FIRST_EXPANSION_RECORD,
              {expansion.path, expansion.name,
               std::to_string(expansion.opening.line) + " " + std::to_string(expansion.opening.column)});
  if (std::find(run.definition_files.begin(), run.definition_files.end(), expansion.path) ==
      run.definition_files.end()) {
    run.definition_files.push_back(expansion.path);
    tell_definition_file(*run.rounds, expansion.path);
  }
  // Reading a FIFO or a device could wait for ever.
  if (!may_block(expansion.path)) return;
  std::string message = "\"";
  message += shown_in_hex(expansion.path);
  message += "\" is a FIFO or a device: the server does not read it";
  add(run, LSP_ERROR, expansion.opening, nullptr, std::move(message));
  send_bytes(run);
  std::_Exit(0);
}

void leave_expansion(void* context, const Expansion& expansion, const SavedPosition&) {
  BufferRun& run = run_of(context);
  run.expansion = nullptr;
  // Bits still pending came from the expansion: the next byte is not the buffer's alone.
  run.expansion_since = packer_state().position != 0;
  if (run.rounds->locating_leftover_bits) note_leaving(run.beginnings, expansion, bits_pushed());
}

// A byte an expansion completes is listed on the line of its closing "*", as the listing lists it.
void note_byte(void* context, unsigned char value, const SavedPosition& first, const SavedPosition& last) {
  BufferRun& run = run_of(context);
  const bool in_expansion = run.expansion != nullptr;
  const ByteRecord record{value,
                          in_expansion || run.expansion_since,
                          in_expansion ? run.expansion->closing.line : last.line,
                          {first.line, first.column},
                          {last.line, last.column}};
  run.expansion_since = false;
  run.bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
}

// Asked for, it makes the translation push every digit itself and keep the place of each byte's first.
void ignore_byte(void*, unsigned char, const SavedPosition&, const SavedPosition&) {}

void warn(BufferRun& run, const SavedPosition& at, std::string_view message) {
  add(run, LSP_WARNING, at, in_definition_file(run) ? run.expansion : nullptr, std::string(message));
}

void note_unclosed_comment(void* context, const SavedPosition& opening) {
  warn(run_of(context), opening, UNCLOSED_COMMENT_WARNING);
}

void explain_rejected_character(void* context, InStream& stream) {
  if (auto hint = rejected_character_hint(curr_char, line, column, stream))
    run_of(context).error_hint = std::move(hint);
}

void note_skipped_definition(void* context, const SkippedDefinition& definition) {
  if (definition.semicolon_in_comment)
    warn(run_of(context), *definition.semicolon_in_comment, SEMICOLON_IN_COMMENT_WARNING);
}

// Placed as qvrlt-check places them; true when a round follows that locates them. A translation for its bytes
// has no use for them.
bool warn_of_leftover_bits(BufferRun& run, bool with_bytes) {
  const unsigned bits = packer_state().position;
  if (bits == 0) return false;
  const std::string message = leftover_bits_warning(bits);
  if (!run.rounds->locating_leftover_bits) {
    if (!with_bytes && run.expansions <= MOST_EXPANSIONS_LOCATED) {
      tell_leftover_bits(*run.rounds);
      return true;
    }
    add(run, LSP_WARNING, save_position(), nullptr, message);
    return false;
  }
  // A byte begun in a body stands at its expansion, with the digit it begins at as a note.
  const SavedPosition digit = first_digit_of_byte();
  if (const Expansion* began_in = leftover_began_in(run.beginnings, bits_pushed(), bits))
    add(run, LSP_WARNING, began_in->opening, nullptr, message, 0,
        Json::array({{{"place", place(digit, began_in->path)}, {"message", "the incomplete byte begins here"}}}));
  else
    add(run, LSP_WARNING, digit, nullptr, message);
  return false;
}

// A place of a finding in the buffer, or in the definition file named.
Json finding_place(const BufferRun& run, const Place& at) {
  return place({at.line, at.column, 0}, at.file == run.rounds->source ? std::string() : at.file);
}

// The warnings about the files read as a whole, as qvrlt-check gives them: one in a definition file stands at
// the first expansion of this round that read it, whose place in the file is related, and none without one.
void warn_of_files_read(BufferRun& run) {
  const std::string& source = run.rounds->source;
  for (const Finding& finding : findings_of_files_read(source, source, run.source_searched, run.definition_files)) {
    const Place& at = finding.warning.place;
    const auto first = run.first_expansions.find(at.file);
    if (at.file != source && first == run.first_expansions.end()) continue;
    Json notes = Json::array();
    for (const Diagnostic& note : finding.notes)
      notes.push_back({{"place", finding_place(run, note.place)}, {"message", note.message}});
    add(run, LSP_WARNING, {at.line, at.column, 0}, at.file == source ? nullptr : &first->second,
        finding.warning.message, 0, std::move(notes));
  }
}

}  // namespace

void translate_round(Rounds& rounds, bool with_bytes, const FirstExpansions& earlier) {
  BufferRun run;
  run.rounds = &rounds;
  run.definition_files = rounds.definition_files;
  run.first_expansions = earlier;
  const TranslationEvents events{.context = &run,
                                 .error = report_error,
                                 .expansion_entered = note_expansion,
                                 .expansion_left = leave_expansion,
                                 .byte_written = with_bytes                      ? note_byte
                                                 : rounds.locating_leftover_bits ? ignore_byte
                                                                                 : nullptr,
                                 .comment_left_open = note_unclosed_comment,
                                 .definition_skipped = note_skipped_definition,
                                 .character_rejected = explain_rejected_character};
  start_process(TRANSLATE_STEP);
  // The server's outlines move the position in the parent.
  reset_position();
  set_input_file_name(rounds.source);
  InStream source;
  const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nothing < 0 || !open_in_stream(source, rounds.source, INPUT_BUFFER_SIZE)) std::_Exit(1);
  ifile = std::move(source);
  ofile = out_stream_on(nothing, INPUT_BUFFER_SIZE);
  translate_open_files(&events);
  const bool locating = warn_of_leftover_bits(run, with_bytes);
  if (!locating && !with_bytes) warn_of_files_read(run);
  send_bytes(run);
  std::_Exit(locating ? ROUND_GOES_ON : 0);
}
