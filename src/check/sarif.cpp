// qvrlt-check --format=sarif: the children's results as JSON lines over a pipe, and the parent's one log.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "check.h"
#include "io/escape.h"
#include "io/program.h"
#include "io/standard_output.h"
#include "qvrlt.h"

using json = nlohmann::ordered_json;

namespace {

constexpr std::string_view BASE_ID = "WORKDIR";
constexpr std::string_view STANDARD_INPUT_SHOWN = "<stdin>";

// The read end comes first, then the write end; -1 marks an end that is not open, so closing it
// again does nothing.
int pipe_ends[2] = {-1, -1};
// Stays -1 until sarif_standard_input has made its copy; region_of reads places on standard input
// from it.
int standard_input_copy = -1;
// What the children sent, in the order of the FILEs.
json results = json::array();
json notifications = json::array();

bool in_sarif() { return check_options.format == Format::sarif; }

void close_end(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// ---- URIs -------------------------------------------------------------------

// Unreserved characters, sub-delimiters, ":", "@" and "/" stand as they are in a URI's path.
std::string percent_encoded(std::string_view path) { return ::percent_encoded(path, "!$&'()*+,;=:@/"); }

// Standard input has no URI, so it is named by index 0, the place of the one artifact
// write_sarif_log lists when "-" is among the files. A relative path goes with BASE_ID, which the
// log resolves to the working directory.
json artifact_location(const std::string& file) {
  if (file == STANDARD_INPUT_SHOWN) return {{"index", 0}, {"description", {{"text", "stdin"}}}};
  if (file.starts_with('/')) return {{"uri", "file://" + percent_encoded(file)}};
  std::string uri = percent_encoded(file);
  // A ":" in the first segment would make it read as a scheme.
  if (uri.substr(0, uri.find('/')).find(':') != std::string::npos) uri = "./" + uri;
  return {{"uri", uri}, {"uriBaseId", BASE_ID}};
}

// ---- Regions ----------------------------------------------------------------

// Where a place of the translator, a line and a byte column, stands in its file.
struct Region {
  std::uint64_t byte_offset = 0;
  std::int64_t column = 1;   // in code points
  std::uint64_t length = 0;  // of the character there, in bytes
};

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length that a lead byte announces. Bytes that can't lead a sequence, 0x80 to 0xBF and 0xF8
// upwards, count as 1; the result is at least 1, so region_in can subtract 1 from it without
// wrapping.
std::uint64_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  return lead >= 0xC0 ? 2 : 1;
}

// A file read forwards from a byte offset, a block at a time.
struct Reader {
  // Borrowed: whoever opened it closes it.
  int fd;
  // Where the next block will be read, which is past the bytes still waiting in `block`; offset_of
  // gives the position of the next byte.
  std::uint64_t offset;
  std::array<unsigned char, 65536> block{};
  std::size_t next = 0;
  std::size_t end = 0;
};

// Returns -1 at the end of the file and on a read error alike. As pread takes its own offset, the
// descriptor's position stays where it was.
int next_byte(Reader& reader) {
  if (reader.next == reader.end) {
    ssize_t got = 0;
    do {
      got = ::pread(reader.fd, reader.block.data(), reader.block.size(), static_cast<off_t>(reader.offset));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return -1;
    reader.next = 0;
    reader.end = static_cast<std::size_t>(got);
    reader.offset += static_cast<std::uint64_t>(got);
  }
  return reader.block[reader.next++];
}

// With one full block read and 10 bytes of it taken, this is 65536 - (65536 - 10) = 10.
std::uint64_t offset_of(const Reader& reader) { return reader.offset - (reader.end - reader.next); }

// The last line found in each file, so that places met in order are found without reading a file again from
// its start, also when the notes at the expansions in the source alternate with errors in a definition file.
struct LineStart {
  std::int32_t line = 1;
  std::uint64_t offset = 0;
};
std::unordered_map<std::string, LineStart> last_line_starts;

// Moves `reader` to the start of `line`; false when the file ends before.
bool reach_line(Reader& reader, const std::string& file, std::int32_t line) {
  LineStart& last = last_line_starts[file];
  std::int32_t at = 1;
  if (last.line <= line) {
    at = last.line;
    reader.offset = last.offset;
  }
  while (at < line) {
    const int byte = next_byte(reader);
    if (byte < 0) return false;
    if (byte == LINE_FEED) ++at;
  }
  // Remembered only once the line is reached; a line past the end of the file leaves the earlier
  // entry as it was.
  last = {line, offset_of(reader)};
  return true;
}

// Turns a byte column into a code point column and a byte offset. A line past the end gives
// nothing; a column past the end of its line gives the line's end, with length 0.
std::optional<Region> region_in(int fd, const std::string& file, std::int32_t line, std::int32_t column) {
  // On the heap, because a Reader carries its 64 KiB block inside it.
  auto reader = std::make_unique<Reader>(Reader{fd, 0});
  if (!reach_line(*reader, file, line)) return std::nullopt;
  Region region;
  // Code points as a decoder counts them: a byte that continues no sequence stands for one of its own.
  std::uint64_t continuations_due = 0;
  int byte = next_byte(*reader);
  // `before` counts bytes, region.column code points. For the bytes 61 C3 A9 62 and column 4, 61
  // and C3 each advance the column, A9 only uses up the continuation due, and the loop stops on 62
  // with region.column 3.
  for (std::int32_t before = 1; before < column && byte >= 0 && byte != LINE_FEED;
       ++before, byte = next_byte(*reader)) {
    const auto value = static_cast<unsigned char>(byte);
    if (continuation(value) && continuations_due > 0) {
      --continuations_due;
      continue;
    }
    ++region.column;
    continuations_due = sequence_length(value) - 1;
  }
  // The byte at the place has been read already, so the reader stands one past it; at the end of
  // the file there was no byte to step back over.
  region.byte_offset = offset_of(*reader) - (byte >= 0 ? 1 : 0);
  if (byte < 0 || byte == LINE_FEED) return region;
  region.length = 1;
  const std::uint64_t length = sequence_length(static_cast<unsigned char>(byte));
  // A sequence cut short counts only the bytes it has: E2 82 followed by an "a" gives 2, though E2
  // announces 3.
  while (region.length < length && (byte = next_byte(*reader)) >= 0 && continuation(static_cast<unsigned char>(byte)))
    ++region.length;
  return region;
}

// Standard input can't be opened again by name, so its copy is read instead. A file that can't be
// opened gives no region, and the result then shows its line alone.
std::optional<Region> region_of(const Place& place) {
  if (place.file == STANDARD_INPUT_SHOWN) return region_in(standard_input_copy, place.file, place.line, place.column);
  const int fd = ::open(place.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<Region> region = region_in(fd, place.file, place.line, place.column);
  ::close(fd);
  return region;
}

json physical_location(const Place& place) {
  json location = {{"artifactLocation", artifact_location(place.file)}};
  if (place.line <= 0) return location;
  json region = {{"startLine", place.line}};
  if (const std::optional<Region> found = region_of(place)) {
    region["startColumn"] = found->column;
    region["endColumn"] = found->column + (found->length > 0 ? 1 : 0);
    region["byteOffset"] = found->byte_offset;
    region["byteLength"] = found->length;
  }
  location["region"] = std::move(region);
  return location;
}

// ---- Rules ------------------------------------------------------------------

std::string rule_id(std::int32_t code) { return std::to_string(code); }

// Codes without a text are skipped, so a rule's position in the list is not its code. The log's
// rule list and rule_index both come from here, which is what makes a child's ruleIndex fit the
// list the parent writes.
json rules() {
  json list = json::array();
  for (const ErrorEntry& entry : error_entries()) {
    if (entry.text.empty()) continue;
    std::string text(entry.diagnostic_text.empty() ? entry.text : entry.diagnostic_text);
    for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at))
      text.replace(at, 2, "...");
    list.push_back({{"id", rule_id(entry.code)},
                    {"shortDescription", {{"text", text}}},
                    {"defaultConfiguration", {{"level", "error"}}}});
  }
  for (const WarningRule& rule : WARNING_RULES)
    list.push_back({{"id", rule.id},
                    {"shortDescription", {{"text", rule.text}}},
                    {"defaultConfiguration", {{"level", "warning"}}}});
  return list;
}

// The list is built once in a process, at the first lookup. An id that isn't listed gives nothing,
// and its result goes out without a ruleIndex.
std::optional<std::size_t> rule_index(std::string_view id) {
  static const json listed = rules();
  for (std::size_t i = 0; i < listed.size(); ++i)
    if (listed[i]["id"].get_ref<const std::string&>() == id) return i;
  return std::nullopt;
}

// ---- The channel ------------------------------------------------------------

void send(const json& record) {
  // Without indentation the record takes a single line, as line feeds inside strings are escaped,
  // so the "\n" added here marks its end for the reader. Invalid UTF-8, which a message may hold,
  // is replaced instead of throwing.
  const std::string line = record.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  // A pipe may accept only part of a long line, so the rest is sent from where the last write
  // stopped.
  for (std::size_t sent = 0; sent < line.size();) {
    const ssize_t wrote = ::write(pipe_ends[1], line.data() + sent, line.size() - sent);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) fail_on("the pipe to qvrlt-check", errno);
    sent += static_cast<std::size_t>(wrote);
  }
}

// Parsing without exceptions: a line that is not a JSON object is dropped, and the others still
// count.
void take_line(std::string_view line) {
  const json record = json::parse(line, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return;
  if (const auto result = record.find("result"); result != record.end()) results.push_back(*result);
  if (const auto notification = record.find("notification"); notification != record.end())
    notifications.push_back(*notification);
}

std::string uri_of_working_directory() {
  std::array<char, PATH_MAX> directory{};
  if (::getcwd(directory.data(), directory.size()) == nullptr) return {};
  std::string uri = "file://" + percent_encoded(directory.data());
  // The closing slash matters: relative URIs resolved against a base without it would replace the
  // directory's last segment.
  return uri.ends_with('/') ? uri : uri + "/";
}

}  // namespace

// Needed before each fork whose child sends results, since sarif_after_fork closes both of the
// parent's ends.
void sarif_before_fork() {
  if (!in_sarif()) return;
  if (::pipe(pipe_ends) != 0) fail_on("cannot start a check", errno);
}

// With the read end closed here, a write fails once the parent is gone, rather than filling a pipe
// that nobody reads.
void sarif_in_child() {
  if (in_sarif()) close_end(pipe_ends[0]);
}

void sarif_after_fork() {
  if (!in_sarif()) return;
  // The parent's own write end has to go first: the read below reports the end only when no
  // process holds one open.
  close_end(pipe_ends[1]);
  std::string pending;
  std::array<char, 65536> block{};
  for (;;) {
    const ssize_t got = ::read(pipe_ends[0], block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(block.data(), static_cast<std::size_t>(got));
    std::size_t line_end = 0;
    // A block may end in the middle of a record; that part stays in `pending` until the rest
    // arrives. Whatever lacks its line feed when the pipe closes is discarded.
    while ((line_end = pending.find('\n')) != std::string::npos) {
      take_line(std::string_view(pending).substr(0, line_end));
      pending.erase(0, line_end + 1);
    }
  }
  close_end(pipe_ends[0]);
}

// Runs in the child, where the source can still be read for its regions. The id is the error's
// code, or the name of the warning's rule when the code is 0; any severity but error goes out as a
// warning.
void send_sarif_result(const Diagnostic& diagnostic, const std::vector<Diagnostic>& notes) {
  const std::string id = diagnostic.code != 0 ? rule_id(diagnostic.code) : std::string(diagnostic.rule);
  json result = {{"ruleId", id},
                 {"level", diagnostic.severity == Severity::error ? "error" : "warning"},
                 {"message", {{"text", diagnostic.message}}},
                 {"locations", json::array({{{"physicalLocation", physical_location(diagnostic.place)}}})}};
  if (const std::optional<std::size_t> index = rule_index(id)) result["ruleIndex"] = *index;
  json related = json::array();
  // The ids follow the order of the notes from 0, as the size is taken before the note is added.
  for (const Diagnostic& note : notes)
    related.push_back({{"id", related.size()},
                       {"message", {{"text", note.message}}},
                       {"physicalLocation", physical_location(note.place)}});
  if (!related.empty()) result["relatedLocations"] = std::move(related);
  send({{"result", std::move(result)}});
}

void send_sarif_notification(const std::string& file, std::string_view message) {
  send({{"notification",
         {{"level", "error"},
          {"message", {{"text", std::string(message)}}},
          {"locations", json::array({{{"physicalLocation", {{"artifactLocation", artifact_location(file)}}}}})}}}});
}

// Drains standard input into a file in memory and returns that file, rewound, for the caller to
// read the text from. Where none can be created, standard input itself is returned, unread.
int sarif_standard_input() {
  const int copy = ::memfd_create("qvrlt-check standard input", MFD_CLOEXEC);
  if (copy < 0) return STDIN_FILENO;
  std::array<char, 65536> block{};
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail_on("standard input", errno);
    if (got == 0) break;
    for (ssize_t written = 0; written < got;) {
      const ssize_t wrote = ::write(copy, block.data() + written, static_cast<std::size_t>(got - written));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) fail_on("a copy of standard input", errno);
      written += wrote;
    }
  }
  ::lseek(copy, 0, SEEK_SET);
  standard_input_copy = copy;
  return copy;
}

// To be called once the children's output has been taken in, as it writes what has gathered by
// then. Errors found in a FILE still make a successful execution; only FILE_UNREADABLE does not.
// The columnKind states the unit region_in counts in.
void write_sarif_log(const std::vector<std::string>& files, int status) {
  json run = {{"tool", {{"driver", {{"name", "qvrlt-check"}, {"version", QVRLT_VERSION}, {"rules", rules()}}}}},
              {"columnKind", "unicodeCodePoints"},
              {"invocations", json::array({{{"executionSuccessful", status != FILE_UNREADABLE},
                                            {"exitCode", status},
                                            {"toolExecutionNotifications", notifications}}})},
              {"results", results}};
  if (const std::string base = uri_of_working_directory(); !base.empty())
    run["originalUriBaseIds"] = {{BASE_ID, {{"uri", base}}}};
  // Results on standard input point at this artifact by its index.
  if (std::find(files.begin(), files.end(), "-") != files.end())
    run["artifacts"] =
        json::array({{{"description", {{"text", "stdin"}}}, {"roles", json::array({"analysisTarget"})}}});
  const json log = {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                    {"version", "2.1.0"},
                    {"runs", json::array({std::move(run)})}};
  print(log.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}
