// qvrlt-lsp and qvrlt-check --listing held to qvrlt-check on its own case table: for each FILE a row checks,
// the server says what the checker says at the same places, in UTF-8 and in UTF-16, and the listing's lines,
// offsets and bytes are the source's lines, the server's inlay hints and qvrlt's output.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "check_table.h"

namespace {

using Json = nlohmann::json;
using qvrlt_test::Case;
using qvrlt_test::Kind;

// The warnings about a definition file read as a whole, which the checker prints in that file and the server,
// publishing for the buffer, anchors at the file's first expansion: the note of that expansion is the
// server's alone.
const std::vector<std::string> ABOUT_A_FILE_READ = {
    " is defined again: expansions never reach this definition",
    ": the file has Windows line ends",
    ": the file has carriage returns as line ends",
    ": the file starts with a UTF-8 byte order mark",
    " outside definitions and comments, where translation would reject it",
};

bool about_a_file_read(const std::string& message) {
  return std::any_of(ABOUT_A_FILE_READ.begin(), ABOUT_A_FILE_READ.end(),
                     [&message](const std::string& text) { return message.find(text) != std::string::npos; });
}

// ---- Running the programs ---------------------------------------------------------

struct Ran {
  std::string output;
  std::string errors;
  int status = -1;
};

// `program` with `args` in `directory`, its standard streams in files of `io`.
Ran run(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
        const std::string& io, const std::string& input = "") {
  qvrlt_test::write_file(io + "/stdin", input);
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open((io + "/stdin").c_str(), O_RDONLY);
    const int out = ::open((io + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((io + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::chdir(directory.c_str()) != 0 || in < 0 || out < 0 || err < 0) std::_Exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    std::_Exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return {qvrlt_test::read_file(io + "/stdout"), qvrlt_test::read_file(io + "/stderr"),
          WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status)};
}

// ---- What the checker says -------------------------------------------------------------

// One line of a diagnostic, as qvrlt-check prints it: "FILE:LINE:COLUMN: SEVERITY: MESSAGE", an error's code
// after its message as " {code N}" so that the server's code field is compared too.
using Said = std::vector<std::string>;  // a diagnostic's line, then its notes'

std::vector<Said> said_by_checker(const std::string& errors) {
  static const std::regex LINE(R"(^(.*?:\d+:\d+: )(error|warning|note)(: .*?)( \[(\d+)\])?$)");
  std::vector<Said> said;
  std::istringstream in(errors);
  for (std::string line; std::getline(in, line);) {
    std::smatch parts;
    if (!std::regex_match(line, parts, LINE)) {
      ADD_FAILURE() << "not a diagnostic of qvrlt-check: " << line;
      continue;
    }
    std::string text = line;
    if (parts[5].matched) text += " {code " + parts[5].str() + "}";
    if (parts[2] == "note" && !said.empty())
      said.back().push_back(text);
    else
      said.push_back({text});
  }
  return said;
}

bool is_error(const Said& said) { return said.front().find(": error: ") != std::string::npos; }

// ---- What the server says ----------------------------------------------------------------

std::string percent_encoded(const std::string& path) {
  static const std::string KEPT = "-._~/";
  std::string uri = "file://";
  for (const char c : path) {
    if (std::isalnum(static_cast<unsigned char>(c)) || KEPT.find(c) != std::string::npos) {
      uri += c;
      continue;
    }
    char escape[4];
    std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
    uri += escape;
  }
  return uri;
}

std::string path_of(const std::string& uri) {
  std::string path;
  for (std::size_t at = uri.starts_with("file://") ? 7 : 0; at < uri.size(); ++at) {
    if (uri[at] == '%' && at + 2 < uri.size()) {
      path += static_cast<char>(std::stoi(uri.substr(at + 1, 2), nullptr, 16));
      at += 2;
    } else {
      path += uri[at];
    }
  }
  return path;
}

// The buffer a session opens, and the encoding its positions count in.
struct Buffer {
  std::string work;
  std::string file;  // from `work`
  std::string text;
  bool utf16 = false;
};

// The bytes that `units` UTF-16 code units of `line` hold, counted here apart from the server's own count.
std::size_t bytes_of_units(const std::string& line, std::size_t units) {
  std::size_t at = 0;
  for (; at < line.size() && units > 0; --units) {
    const auto lead = static_cast<unsigned char>(line[at]);
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    if (length == 4) --units;  // a surrogate pair
    at += length;
  }
  return at;
}

std::string line_of(const std::string& text, int number) {
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i <= number; ++i) std::getline(in, line);
  return line;
}

// A place of the server's as the checker's "FILE:LINE:COLUMN: ": the file from the working directory,
// escaped; the line from 1, not 0; the column in bytes from 1.
std::string place_of(const Buffer& buffer, const std::string& uri, const Json& range) {
  std::string path = path_of(uri);
  if (path.starts_with(buffer.work + "/")) path.erase(0, buffer.work.size() + 1);
  const Json& start = range.at("start");
  const int line = start.at("line").get<int>();
  std::size_t column = start.at("character").get<std::size_t>();
  if (buffer.utf16) {
    const std::string text = path == buffer.file ? buffer.text : qvrlt_test::read_file(buffer.work + "/" + path);
    column = bytes_of_units(line_of(text, line), column);
  }
  return qvrlt_test::shown(path) + ":" + std::to_string(line + 1) + ":" + std::to_string(column + 1) + ": ";
}

// A diagnostic of the server's as the checker's lines. One in a definition file stands at the expansion that
// read it, with the definition file's place as related information ("in the expansion X: MESSAGE"), where
// the checker has it the other way round, with a note at the expansion; one in the buffer's own definition
// stands where it is, the expansion's note its related information.
Said said_by_server(const Json& diagnostic, const Buffer& buffer, const std::string& uri) {
  const std::string severity = diagnostic.value("severity", 0) == 2 ? "warning" : "error";
  std::string message = diagnostic.value("message", "");
  if (diagnostic.contains("code")) message += " {code " + std::to_string(diagnostic.at("code").get<int>()) + "}";
  const std::string here = place_of(buffer, uri, diagnostic.at("range"));
  Said said = {here + severity + ": " + message};
  std::optional<std::string> expansion_note;  // the checker's last
  static const std::regex IN_DEFINITION_FILE("^(in the expansion .*?): .*$");
  for (const Json& related : diagnostic.value("relatedInformation", Json::array())) {
    const Json& location = related.at("location");
    const std::string there = place_of(buffer, location.at("uri"), location.at("range"));
    const std::string note = related.value("message", "");
    std::smatch expansion;
    if (std::regex_match(note, expansion, IN_DEFINITION_FILE)) {
      said.front() = there + severity + ": " + message;
      if (!about_a_file_read(": " + message)) expansion_note = here + "note: " + expansion[1].str() + " here";
    } else if (note.starts_with("in the expansion ")) {
      expansion_note = there + "note: " + note;
    } else {
      said.push_back(there + "note: " + note);
    }
  }
  if (expansion_note) said.push_back(*expansion_note);
  return said;
}

std::string framed(const Json& message) {
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::vector<Json> frames_in(const std::string& output) {
  std::vector<Json> frames;
  const std::string header = "Content-Length: ";
  for (std::size_t at = output.find(header); at != std::string::npos; at = output.find(header, at)) {
    const std::size_t body = output.find("\r\n\r\n", at);
    if (body == std::string::npos) break;
    const std::size_t length = std::stoul(output.substr(at + header.size()));
    frames.push_back(Json::parse(output.substr(body + 4, length), nullptr, false));
    at = body + 4 + length;
  }
  return frames;
}

// What one session of the server says of the buffer; a client that offers no encoding gets UTF-16.
struct Served {
  std::vector<Said> said;
  std::map<int, std::string> hints;  // the offset at each line, numbered from 1, that completes a byte
};

constexpr int INLAY_HINTS = 2;

Served serve(const Buffer& buffer, const std::string& io) {
  const std::string uri = percent_encoded(buffer.work + "/" + buffer.file);
  const Json document = {{"uri", uri}};
  const std::string& text = buffer.text;
  const long lines = std::count(text.begin(), text.end(), '\n') + 1;
  const Json offered = buffer.utf16 ? Json::array() : Json::array({"utf-8"});
  const Json messages[] = {
      {{"jsonrpc", "2.0"},
       {"id", 1},
       {"method", "initialize"},
       {"params",
        {{"processId", nullptr},
         {"rootUri", nullptr},
         {"capabilities", {{"general", {{"positionEncodings", offered}}}}},
         {"initializationOptions", {{"workingDirectory", buffer.work}}}}}},
      {{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}},
      {{"jsonrpc", "2.0"},
       {"method", "textDocument/didOpen"},
       {"params", {{"textDocument", {{"uri", uri}, {"languageId", "quorvel"}, {"version", 1}, {"text", text}}}}}},
      {{"jsonrpc", "2.0"},
       {"id", INLAY_HINTS},
       {"method", "textDocument/inlayHint"},
       {"params",
        {{"textDocument", document},
         {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", lines}, {"character", 0}}}}}}}},
      {{"jsonrpc", "2.0"}, {"id", 3}, {"method", "shutdown"}},
      {{"jsonrpc", "2.0"}, {"method", "exit"}},
  };
  std::string input;
  for (const Json& message : messages) input += framed(message);
  const Ran ran = run(QVRLT_LSP, {}, buffer.work, io, input);
  EXPECT_EQ(ran.status, 0) << ran.errors;
  Served served;
  for (const Json& frame : frames_in(ran.output)) {
    if (frame.value("id", 0) == 1) {
      EXPECT_EQ(frame.at("result").at("capabilities").value("positionEncoding", ""), buffer.utf16 ? "utf-16" : "utf-8");
    }
    if (frame.value("method", "") == "textDocument/publishDiagnostics")
      for (const Json& diagnostic : frame.at("params").at("diagnostics"))
        served.said.push_back(said_by_server(diagnostic, buffer, uri));
    if (frame.value("id", 0) == INLAY_HINTS)
      for (const Json& hint : frame.at("result"))
        served.hints[hint.at("position").at("line").get<int>() + 1] = hint.value("label", "");
  }
  return served;
}

// ---- The listing ----------------------------------------------------------------------

// A source line that completes bytes, as the listing shows it.
struct ListedBytes {
  std::string offset;
  std::vector<int> bytes;
};

bool is_hex(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The bytes a row shows from `at`, two digits each and one blank between, which ends them.
std::vector<int> bytes_from(const std::string& row, std::size_t& at) {
  std::vector<int> bytes;
  while (at + 2 <= row.size() && is_hex(row.substr(at, 2)) && (at + 2 == row.size() || row[at + 2] == ' ')) {
    bytes.push_back(std::stoi(row.substr(at, 2), nullptr, 16));
    at += 3;
  }
  at = std::min(at, row.size() + 1) - 1;
  return bytes;
}

constexpr std::size_t OFFSET_WIDTH = 8;
constexpr std::size_t BYTES_FROM = OFFSET_WIDTH + 2;

// A row that goes on with a line's bytes: its offset and bytes alone.
std::optional<ListedBytes> row_going_on(const std::string& row) {
  if (!is_hex(row.substr(0, OFFSET_WIDTH)) || row.compare(OFFSET_WIDTH, 2, "  ") != 0) return std::nullopt;
  std::size_t at = BYTES_FROM;
  ListedBytes listed{row.substr(0, OFFSET_WIDTH), bytes_from(row, at)};
  if (listed.bytes.empty() || at != row.size()) return std::nullopt;
  return listed;
}

// Each source line in order, each row ending with its line; the bytes of the lines that complete some, by line.
std::map<int, ListedBytes> listed_lines(const std::string& listing, const std::string& source) {
  std::vector<std::string> rows;
  std::istringstream in(listing);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  std::map<int, ListedBytes> listed;
  std::size_t next = 0;
  int number = 0;
  for (std::size_t start = 0; start < source.size(); ++number) {
    const std::size_t stop = std::min(source.find('\n', start), source.size());
    const std::string line = source.substr(start, stop - start);
    start = stop + 1;
    if (next == rows.size() || !rows[next].ends_with(line)) {
      ADD_FAILURE() << "line " << number + 1 << " \"" << line << "\" is not the listing's next row";
      return listed;
    }
    const std::string& row = rows[next++];
    if (!is_hex(row.substr(0, OFFSET_WIDTH))) continue;
    std::size_t at = BYTES_FROM;
    ListedBytes& bytes = listed[number + 1] = {row.substr(0, OFFSET_WIDTH), bytes_from(row, at)};
    for (; next < rows.size(); ++next) {
      const auto going_on = row_going_on(rows[next]);
      if (!going_on) break;
      EXPECT_EQ(std::stoul(going_on->offset, nullptr, 16), std::stoul(bytes.offset, nullptr, 16) + bytes.bytes.size());
      bytes.bytes.insert(bytes.bytes.end(), going_on->bytes.begin(), going_on->bytes.end());
    }
  }
  EXPECT_EQ(next, rows.size()) << "rows after the source's last line";
  return listed;
}

// The listing's lines hold qvrlt's output in order, each at the offset the server's hint gives its line.
void expect_listing_agrees(const std::map<int, ListedBytes>& listed, const std::map<int, std::string>& hints,
                           const std::string& output) {
  std::string bytes;
  std::map<int, std::string> offsets;
  for (const auto& [line, listed_bytes] : listed) {
    EXPECT_EQ(std::stoul(listed_bytes.offset, nullptr, 16), bytes.size()) << "the offset of line " << line;
    offsets[line] = listed_bytes.offset;
    for (const int byte : listed_bytes.bytes) bytes += static_cast<char>(byte);
  }
  EXPECT_EQ(bytes, output) << "the listing's bytes against qvrlt's output";
  EXPECT_EQ(offsets, hints) << "the listing's offsets by line against the server's inlay hints";
}

// ---- The table ---------------------------------------------------------------------

// A text that is not UTF-8 cannot be sent in JSON: an editor would send it with its bytes replaced.
bool is_utf8(const std::string& text) {
  try {
    static_cast<void>(Json(text).dump());
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

// The FILEs a row checks that the server can open: regular files of the row, not standard input.
std::vector<std::string> files_checked(const Case& row) {
  static const std::vector<std::string> TAKING_A_WORD = {"-MF", "-MT", "-MQ", "--format"};
  std::vector<std::string> files;
  bool options = true;
  for (std::size_t i = 0; i < row.args.size(); ++i) {
    const std::string& arg = row.args[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && std::find(TAKING_A_WORD.begin(), TAKING_A_WORD.end(), arg) != TAKING_A_WORD.end()) {
      ++i;
    } else if (!options || !arg.starts_with('-') || arg == "-") {
      for (const qvrlt_test::Entry& entry : row.files)
        if (entry.name == arg && entry.kind == Kind::regular && is_utf8(entry.content)) files.push_back(arg);
    }
  }
  return files;
}

std::vector<Case> rows_with_files() {
  std::vector<Case> rows = qvrlt_test::check_rows_from_qvrlt();
  const std::vector<Case>& own = qvrlt_test::check_rows();
  rows.insert(rows.end(), own.begin(), own.end());
  std::erase_if(rows, [](const Case& row) { return files_checked(row).empty(); });
  return rows;
}

std::string text_of(const Case& row, const std::string& file) {
  for (const qvrlt_test::Entry& entry : row.files)
    if (entry.name == file) return entry.content;
  return {};
}

std::string joined(const std::vector<Said>& said) {
  std::string text;
  for (const Said& finding : said)
    for (const std::string& line : finding) text += line + "\n";
  return text;
}

void expect_agreement(const Case& row, const std::string& file, const std::string& work, const std::string& io) {
  SCOPED_TRACE(file);
  const Ran checked = run(QVRLT_CHECK, {"--listing", "--", file}, work, io);
  const std::vector<Said> said = said_by_checker(checked.errors);
  const std::string text = text_of(row, file);
  const Served served = serve({work, file, text}, io);
  EXPECT_EQ(joined(served.said), joined(said)) << "the server's diagnostics, against the checker's";
  const Served in_utf16 = serve({work, file, text, true}, io);
  EXPECT_EQ(joined(in_utf16.said), joined(served.said)) << "the server's diagnostics in UTF-16, against UTF-8";
  EXPECT_EQ(in_utf16.hints, served.hints);
  if (std::any_of(said.begin(), said.end(), is_error)) return;
  const std::string output = io + "/output.bin";
  const Ran translated = run(QVRLT, {"-i", file, "-o", output}, work, io);
  ASSERT_EQ(translated.status, 0) << translated.output << translated.errors;
  expect_listing_agrees(listed_lines(checked.output, text), served.hints, qvrlt_test::read_file(output));
}

class Agree : public qvrlt_test::CaseTest {};

// A directory of its own for a row, removed however the row ends, also by an exception of the JSON library.
struct RowDirectory {
  std::string root;
  ~RowDirectory() { qvrlt_test::remove_tree(root); }
};

TEST_P(Agree, WithTheChecker) {
  const Case& row = GetParam();
  char pattern[] = "/tmp/qvrlt-agree-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const RowDirectory directory{pattern};
  const std::string work = directory.root + "/work";
  const std::string io = directory.root + "/io";
  ::mkdir(work.c_str(), 0755);
  ::mkdir(io.c_str(), 0755);
  for (const qvrlt_test::Entry& entry : row.files) qvrlt_test::make_entry(work, entry);
  for (const std::string& file : files_checked(row)) expect_agreement(row, file, work, io);
}

INSTANTIATE_TEST_SUITE_P(, Agree, testing::ValuesIn(rows_with_files()), qvrlt_test::case_name);

}  // namespace
