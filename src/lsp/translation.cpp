// qvrlt-lsp's translation of a buffer: the translator run in a child with fresh state, its events sent back
// as the translator's own places, so that neither an error nor a pathological source can stop the server.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "lsp/lsp.h"
#include "qvrlt.h"
#include "suggestions.h"

namespace {

// What the child gathers from its translation's events.
struct BufferRun {
  Json diagnostics = Json::array();
  const Expansion* expansion = nullptr;  // the expansion in progress: which file the position names
  std::string source_name;               // the name the child reads the buffer under
  std::string shown;                     // the buffer's name in texts
  int result_fd = -1;
  std::string bytes;                          // a ByteRecord for each byte written, when asked for
  bool expansion_since = false;               // the next byte holds bits of an expansion
  std::optional<std::string> character_note;  // what the character rejected tells of its file
  std::uint64_t expansions = 0;
};

BufferRun& run_of(void* context) { return *static_cast<BufferRun*>(context); }

bool in_definition_file(const BufferRun& run) { return run.expansion != nullptr && run.expansion->reading_definitions; }

Json place(const SavedPosition& at, const std::string& file = {}) {
  return {{"file", file}, {"line", at.line}, {"column", at.column}};
}

// A place in a definition, of another file or the buffer's own, is told with the expansion's "*" in the
// buffer, as the note says it; the expansion's text is shown as the translator's texts show a name.
void add(BufferRun& run, int severity, const SavedPosition& at, bool definition_file, std::string message,
         int code = 0) {
  Json diagnostic = {{"severity", severity}, {"message", std::move(message)}, {"code", code}};
  diagnostic["place"] = place(at, definition_file ? run.expansion->path : std::string());
  if (definition_file) {
    const Expansion& expansion = *run.expansion;
    diagnostic["expansion"] = place(expansion.opening);
    diagnostic["expansion"]["text"] =
        shown_in_hex(std::string(1, EXPANSION_MARK) + expansion.name + LOCATION_MARK + expansion.path + EXPANSION_MARK);
  }
  run.diagnostics.push_back(std::move(diagnostic));
}

[[noreturn]] void send_and_end(BufferRun& run) {
  std::string text = Json{{"diagnostics", run.diagnostics}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  text += '\n';
  text += run.bytes;
  write_fully(run.result_fd, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::_Exit(0);
}

// The buffer is read under the name of its memory file; its texts name the buffer.
std::string named_as_shown(const BufferRun& run, std::string text) {
  const std::string hidden = shown_in_hex(run.source_name);
  for (std::size_t at = text.find(hidden); at != std::string::npos; at = text.find(hidden, at))
    text.replace(at, hidden.size(), run.shown);
  return text;
}

// The notes qvrlt-check gives an error: what the character rejected tells of its file, the name a label not
// defined may have meant, and where relative label paths start.
void add_error_notes(const BufferRun& run, const ErrorReport& error, Json& diagnostic) {
  Json notes = Json::array();
  if (run.character_note) notes.push_back({{"place", diagnostic["place"]}, {"message", *run.character_note}});
  const Expansion* expansion = error.expansion;
  if (error.code == 306 && expansion != nullptr)
    if (const auto near =
            closest_identifier(expansion->path.empty() ? run.source_name : expansion->path, expansion->name))
      notes.push_back({{"place", place(near->at, expansion->path)},
                       {"message", "did you mean \"" + shown_in_hex(near->identifier) + "\"?"}});
  char directory[4096];
  if (error.code == 305 && expansion != nullptr && !expansion->path.empty() && !expansion->path.starts_with('/') &&
      ::getcwd(directory, sizeof directory) != nullptr)
    notes.push_back({{"place", diagnostic["place"]},
                     {"message", "label paths are taken from the working directory " + shown_in_hex(directory)}});
  if (!notes.empty()) diagnostic["notes"] = std::move(notes);
}

// Placed as qvrlt-check places it. One error ends the translation: when the translator can go on after an
// error, this appends it and returns instead.
int report_error(void* context, const ErrorReport& error) {
  BufferRun& run = run_of(context);
  run.expansion = error.expansion;
  const ErrorPlacement placement = error_entry(error.code).in_diagnostic;
  const bool definition_file = in_definition_file(run) && placement != ErrorPlacement::expansion;
  SavedPosition at =
      placement == ErrorPlacement::expansion && error.expansion != nullptr ? error.expansion->opening : error.at;
  if (placement == ErrorPlacement::none) at.line = at.column = 0;
  add(run, LSP_ERROR, at, definition_file, named_as_shown(run, diagnostic_text(error)), error.code);
  add_error_notes(run, error, run.diagnostics.back());
  send_and_end(run);
}

bool may_block(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

void note_expansion(void* context, const Expansion& expansion) {
  BufferRun& run = run_of(context);
  run.expansion = &expansion;
  run.expansion_since = true;  // the byte it completes first holds no bit of the buffer's at the place told
  ++run.expansions;
  // Reading a FIFO or a device could wait for ever.
  if (expansion.path.empty() || !may_block(expansion.path)) return;
  add(run, LSP_ERROR, expansion.opening, false,
      "\"" + shown_in_hex(expansion.path) + "\" is a FIFO or a device: the server does not read it");
  send_and_end(run);
}

void leave_expansion(void* context, const Expansion&, const SavedPosition&) {
  run_of(context).expansion = nullptr;
  // Bits still pending came from the expansion: the next byte is not the buffer's alone.
  run_of(context).expansion_since = packer_state().position != 0;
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

void note_rejected_character(void* context, InStream& stream) {
  if (const auto note = rejected_character_note(stream)) run_of(context).character_note = std::string(*note);
}

void warn(BufferRun& run, const SavedPosition& at, std::string_view message) {
  add(run, LSP_WARNING, at, in_definition_file(run), std::string(message));
}

void note_unclosed_comment(void* context, const SavedPosition& opening) {
  warn(run_of(context), opening, UNCLOSED_COMMENT_WARNING);
}

void note_skipped_definition(void* context, const SkippedDefinition& definition) {
  if (definition.semicolon_in_comment)
    warn(run_of(context), *definition.semicolon_in_comment, SEMICOLON_IN_COMMENT_WARNING);
}

// Fresh run state, reading the buffer from its start and writing nowhere.
void start_translation(const BufferRun& run, int buffer_fd, int nothing) {
  start_process(TRANSLATE_STEP);
  clear_bit_packer();
  // The server's outlines move the position in the parent.
  reset_position();
  set_input_file_name(run.source_name);
  ::lseek(buffer_fd, 0, SEEK_SET);
  ifile = in_stream_on(buffer_fd, INPUT_BUFFER_SIZE);
  ofile = out_stream_on(nothing, INPUT_BUFFER_SIZE);
}

// ---- Bits left over ------------------------------------------------------------

// Bits left over stand at the first digit of the byte they begin, as qvrlt-check has them: a second
// translation with byte events finds it, and, when that digit is in a body, the expansion that read it.
// That path searches each body in its file: after many expansions they stand at the end instead.
constexpr std::uint64_t MOST_EXPANSIONS_LOCATED = 64;

// What the second translation follows: the bits pushed when the expansion in progress began, and the last
// expansion in which a byte began, with the bit where it began.
struct LeftoverSearch {
  BufferRun* run;
  SavedPosition end;  // where the warning stands if the search fails
  std::string message;
  std::uint64_t bits_at_entry = 0;
  std::optional<Expansion> byte_began_in;
  std::uint64_t last_byte_began = 0;
};

LeftoverSearch& search_of(void* context) { return *static_cast<LeftoverSearch*>(context); }

// Exact on the per-character path, which byte events keep the translation on.
std::uint64_t bits_pushed() { return (ofile->written + ofile->length) * 8 + packer_state().position; }

void search_entered(void* context, const Expansion&) { search_of(context).bits_at_entry = bits_pushed(); }

void search_left(void* context, const Expansion& expansion, const SavedPosition&) {
  LeftoverSearch& search = search_of(context);
  const std::uint64_t first_start = (search.bits_at_entry + 7) / 8 * 8;
  const std::uint64_t bits = bits_pushed();
  if (first_start >= bits) return;
  search.byte_began_in = expansion;
  search.last_byte_began = (bits - 1) / 8 * 8;
}

void ignore_byte(void*, unsigned char, const SavedPosition&, const SavedPosition&) {}

// The first translation found no error; a definition file changed since may give one.
int search_failed(void* context, const ErrorReport&) {
  LeftoverSearch& search = search_of(context);
  add(*search.run, LSP_WARNING, search.end, false, search.message);
  send_and_end(*search.run);
}

void warn_of_leftover_bits(BufferRun& run, unsigned bits, int buffer_fd, int nothing) {
  LeftoverSearch search{
      .run = &run, .end = save_position(), .message = leftover_bits_warning(bits), .byte_began_in = {}};
  if (run.expansions > MOST_EXPANSIONS_LOCATED) return add(run, LSP_WARNING, search.end, false, search.message);
  const TranslationEvents events{.context = &search,
                                 .error = search_failed,
                                 .expansion_entered = search_entered,
                                 .expansion_left = search_left,
                                 .byte_written = ignore_byte};
  start_translation(run, buffer_fd, nothing);
  translate_open_files(&events);
  const SavedPosition digit = first_digit_of_byte();
  if (!search.byte_began_in || search.last_byte_began != bits_pushed() - bits)
    return add(run, LSP_WARNING, digit, false, search.message);
  const Expansion& expansion = *search.byte_began_in;
  add(run, LSP_WARNING, expansion.opening, false, search.message);
  run.diagnostics.back()["notes"] =
      Json::array({{{"place", place(digit, expansion.path)}, {"message", "the incomplete byte begins here"}}});
}

[[noreturn]] void translate_in_child(BufferRun& run, int buffer_fd, const std::string& working_directory,
                                     bool with_bytes) {
  const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  // Standard output carries the protocol: nothing of the translator's may reach it.
  if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0 || ::dup2(nothing, STDOUT_FILENO) < 0) std::_Exit(1);
  if (!working_directory.empty() && ::chdir(working_directory.c_str()) != 0) std::_Exit(1);
  const TranslationEvents events{.context = &run,
                                 .error = report_error,
                                 .expansion_entered = note_expansion,
                                 .expansion_left = leave_expansion,
                                 .byte_written = with_bytes ? note_byte : nullptr,
                                 .comment_left_open = note_unclosed_comment,
                                 .definition_skipped = note_skipped_definition,
                                 .character_rejected = note_rejected_character};
  start_translation(run, buffer_fd, nothing);
  translate_open_files(&events);
  if (const unsigned bits = packer_state().position; bits != 0) warn_of_leftover_bits(run, bits, buffer_fd, nothing);
  send_and_end(run);
}

// The buffer in a file of memory, which the child reads, and reads again for the buffer's own definitions.
int buffer_file(const std::string& text) {
  const int fd = ::memfd_create("qvrlt-lsp-buffer", 0);
  if (fd < 0) return -1;
  if (write_fully(fd, reinterpret_cast<const unsigned char*>(text.data()), text.size()) != text.size() ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What the child sends before the deadline; none when it is passed.
std::optional<std::string> read_until(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string text;
  char block[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(block, static_cast<std::size_t>(got));
  }
}

std::optional<BufferTranslation> translation_sent(const std::optional<std::string>& sent) {
  const std::size_t end = sent ? sent->find('\n') : std::string::npos;
  if (end == std::string::npos || (sent->size() - end - 1) % sizeof(ByteRecord) != 0) return std::nullopt;
  BufferTranslation translation{Json::parse(sent->substr(0, end), nullptr, false), {}};
  if (translation.found.is_discarded() || !translation.found.is_object()) return std::nullopt;
  translation.bytes.resize((sent->size() - end - 1) / sizeof(ByteRecord));
  if (!translation.bytes.empty())
    std::memcpy(translation.bytes.data(), sent->data() + end + 1, translation.bytes.size() * sizeof(ByteRecord));
  return translation;
}

}  // namespace

std::optional<BufferTranslation> translate_buffer(const std::string& text, const std::string& shown,
                                                  const std::string& working_directory, std::chrono::milliseconds limit,
                                                  bool with_bytes) {
  const int buffer_fd = buffer_file(text);
  int result[2];
  if (buffer_fd < 0) return std::nullopt;
  if (::pipe2(result, O_CLOEXEC) != 0) {
    ::close(buffer_fd);
    return std::nullopt;
  }
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) std::_Exit(1);
    ::close(result[0]);
    BufferRun run;
    run.source_name = "/proc/self/fd/" + std::to_string(buffer_fd);
    run.shown = shown_in_hex(shown);
    run.result_fd = result[1];
    translate_in_child(run, buffer_fd, working_directory, with_bytes);
  }
  ::close(result[1]);
  ::close(buffer_fd);
  std::optional<std::string> sent;
  if (child > 0) sent = read_until(result[0], std::chrono::steady_clock::now() + limit);
  ::close(result[0]);
  if (child < 0) return std::nullopt;
  if (!sent) ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return translation_sent(sent);
}
