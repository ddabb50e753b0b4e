// qvrlt-lsp's translation of a buffer: rounds over it in a child, as qvrlt-check's over a FILE, with the open
// buffers standing for their files, all within one time limit, so that no source can stop the server.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io/overlay.h"
#include "lsp/lsp.h"

namespace {

// What the rounds found, as the server reads it.
struct Found {
  std::vector<std::string> diagnostics;  // each as JSON, in the order given
  std::string bytes;
};

std::string found_text(const Rounds& rounds, const Found& found, bool complete) {
  std::string text = "{\"diagnostics\":[";
  for (const std::string& diagnostic : found.diagnostics) text += diagnostic + ",";
  if (!found.diagnostics.empty()) text.pop_back();
  text +=
      "],\"definition_files\":" + Json(rounds.definition_files).dump(-1, ' ', false, Json::error_handler_t::replace) +
      ",\"complete\":" + (complete ? "true" : "false") + "}\n";
  return text + found.bytes;
}

// The server's standard output carries the protocol: nothing of the translator's may reach it. Paths are
// taken from the working directory, and the buffers are read in place of their files.
bool prepare_rounds(std::string text, const std::string& source, const std::string& working_directory,
                    const OpenBuffers& buffers) {
  const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0 || ::dup2(nothing, STDOUT_FILENO) < 0) return false;
  if (!working_directory.empty() && ::chdir(working_directory.c_str()) != 0) return false;
  for (const auto& [path, buffer] : buffers) overlay_text(path, std::string(buffer));
  overlay_text(source, std::move(text));
  return true;
}

// Runs the rounds until one ends without asking for another, or the deadline cuts one short; sends what the
// rounds before it found, nothing when none ended.
[[noreturn]] void run_rounds(const std::string& source, bool with_bytes, RoundClock::time_point deadline,
                             int result_fd) {
  Rounds rounds;
  rounds.source = source;
  // Bytes are told from a translation that an error ends, as qvrlt's would end.
  rounds.max_errors = with_bytes ? 1 : MOST_ERRORS;
  Found found;
  FirstExpansions first_expansions;
  const OwnRecord own = [&](char kind, RecordReader& reader) -> std::optional<bool> {
    if (kind == FIRST_EXPANSION_RECORD) {
      Expansion expansion;
      expansion.path = reader.field();
      expansion.name = reader.field();
      if (const auto at = reader.place()) expansion.opening = {at->first, at->second, 0};
      first_expansions.try_emplace(expansion.path, std::move(expansion));
    } else if (kind == DIAGNOSTIC_RECORD) {
      std::string diagnostic = reader.field();
      rounds.said.insert(diagnostic);
      found.diagnostics.push_back(std::move(diagnostic));
    } else if (kind == BYTES_RECORD) {
      found.bytes = reader.field();
    } else {
      return std::nullopt;
    }
    return false;
  };
  for (bool first = true;; first = false) {
    const RoundEnd end = run_round(
        rounds, [&] { translate_round(rounds, with_bytes, first_expansions); }, own, deadline);
    if (end.how != RoundEnd::How::ended && first) std::_Exit(1);
    if (end.how != RoundEnd::How::ended || !end.goes_on) {
      const std::string text = found_text(rounds, found, end.how == RoundEnd::How::ended);
      write_fully(result_fd, reinterpret_cast<const unsigned char*>(text.data()), text.size());
      std::_Exit(0);
    }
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

std::optional<BufferTranslation> translate_buffer(std::string text, const std::string& shown,
                                                  const std::string& working_directory, std::chrono::milliseconds limit,
                                                  const OpenBuffers& buffers, bool with_bytes) {
  const RoundClock::time_point deadline = RoundClock::now() + limit;
  // The rounds stop a little before, to tell what they found in time.
  const RoundClock::time_point rounds_deadline = deadline - limit / 10;
  // A buffer without a path still needs a name, for its own definitions.
  const std::string source = shown.empty() ? "<buffer>" : shown;
  int result[2];
  if (::pipe2(result, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) std::_Exit(1);
    ::close(result[0]);
    // Moved, not copied: the child would fault in every page of the copy.
    if (!prepare_rounds(std::move(text), source, working_directory, buffers)) std::_Exit(1);
    run_rounds(source, with_bytes, rounds_deadline, result[1]);
  }
  ::close(result[1]);
  std::optional<std::string> sent;
  if (child > 0) sent = read_until(result[0], deadline);
  ::close(result[0]);
  if (child < 0) return std::nullopt;
  if (!sent) ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return translation_sent(sent);
}
