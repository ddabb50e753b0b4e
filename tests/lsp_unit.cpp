// In-process checks of qvrlt-lsp over streams: the framing, positions in both encodings, the lifecycle and
// the buffers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "lsp/lsp.h"

namespace {

// The length is body.size(), so it counts bytes and not characters, as the protocol's
// Content-Length does. A body with "é" in it therefore counts two for that letter.
std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
std::string framed(const Json& message) { return framed(message.dump()); }
// A string literal converts equally well to std::string and to Json, so without this overload a
// call such as framed("{}") would be ambiguous.
std::string framed(const char* body) { return framed(std::string(body)); }

// The id is an int here. Tests that need a string or an object as id build the request with a
// placeholder 0 and overwrite the "id" member afterwards.
Json request(int id, const std::string& method, Json params = Json::object()) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}
Json notification(const std::string& method, Json params = Json::object()) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// The frames a stream holds, read back with the server's own reader.
std::vector<Json> replies_in(const std::string& output) {
  std::istringstream in(output);
  std::vector<Json> replies;
  // Reading stops at the first frame that is not a message, whatever its kind, so output with a
  // broken frame in it gives a shorter list and shows up as a wrong count of replies.
  for (Frame frame = read_frame(in); frame.kind == FrameKind::message; frame = read_frame(in))
    replies.push_back(Json::parse(frame.body, nullptr, false));
  // Parsing runs with exceptions off: a body that is no JSON becomes a discarded value in the list
  // instead of ending the test.
  return replies;
}

struct Served {
  int status;
  std::vector<Json> replies;
};
// Runs the server's whole loop over one input held in memory, until exit or the end of that input.
// What it logs is dropped; only the status and the replies are kept.
Served serve_input(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream log;
  const int status = serve(in, out, log);
  return {status, replies_in(out.str())};
}

// These three are framed already and can be joined to other frames with +. The ids 1 and 90 come
// back in the replies, so a test that lists outcomes must expect them.
const std::string INITIALIZE = framed(request(1, "initialize"));
const std::string SHUTDOWN = framed(request(90, "shutdown"));
const std::string EXIT = framed(notification("exit"));

// Each row is one stream and the results of successive read_frame calls on it. The rows with a
// malformed header put a good frame right after the blank line, which shows that the reader skips
// to the end of the bad header block and is in step again for the next message.
TEST(LspFraming, ReadsBodiesAndReadsPastWhatIsMalformed) {
  // clang-format off
  const struct {
    const char* what;
    std::string input;
    // One read is made for each kind listed, no more. In the row with MAX_MESSAGE_SIZE + 1 bytes
    // of body, the message after too_large is found only if the oversized body is skipped to its
    // last byte. A huge length whose body is missing counts as end_of_input, not as too_large.
    std::vector<FrameKind> kinds;
    std::vector<std::string> bodies;  // of the frames that are messages
  } rows[] = {
      {"plain", "Content-Length: 2\r\n\r\n{}", {FrameKind::message, FrameKind::end_of_input}, {"{}"}},
      {"type, any case, bare LF", "content-length:2\nContent-Type: application/vscode-jsonrpc; charset=utf-8\n\n[]",
       {FrameKind::message, FrameKind::end_of_input}, {"[]"}},
      {"two in a row", "Content-Length: 1\r\n\r\n1Content-Length: 1\r\n\r\n2",
       {FrameKind::message, FrameKind::message, FrameKind::end_of_input}, {"1", "2"}},
      {"no length", "Content-Type: x\r\n\r\n" + framed("{}"),
       {FrameKind::malformed_header, FrameKind::message}, {"{}"}},
      {"length not a number", "Content-Length: 2x\r\n\r\n" + framed("{}"),
       {FrameKind::malformed_header, FrameKind::message}, {"{}"}},
      {"negative length", "Content-Length: -2\r\n\r\n" + framed("{}"),
       {FrameKind::malformed_header, FrameKind::message}, {"{}"}},
      {"length twice", "Content-Length: 2\r\nContent-Length: 2\r\n\r\n" + framed("{}"),
       {FrameKind::malformed_header, FrameKind::message}, {"{}"}},
      {"unknown header", "X: y\r\nContent-Length: 2\r\n\r\n" + framed("{}"),
       {FrameKind::malformed_header, FrameKind::message}, {"{}"}},
      {"header line too long", "Content-Length: 2" + std::string(10000, ' ') + "\r\n\r\n" + framed("{}"),
       {FrameKind::malformed_header, FrameKind::message}, {"{}"}},
      {"body cut short", "Content-Length: 10\r\n\r\n{}", {FrameKind::end_of_input}, {}},
      {"header cut short", "Content-Length: 10\r\n", {FrameKind::end_of_input}, {}},
      {"nothing", "", {FrameKind::end_of_input}, {}},
      {"huge, then a message", "Content-Length: " + std::to_string(MAX_MESSAGE_SIZE + 1) + "\r\n\r\n" +
                                   std::string(MAX_MESSAGE_SIZE + 1, 'x') + framed("{}"),
       {FrameKind::too_large, FrameKind::message}, {"{}"}},
      {"huge and cut short", "Content-Length: 99999999999999\r\n\r\n{}", {FrameKind::end_of_input}, {}},
  };
  // clang-format on
  for (const auto& row : rows) {
    std::istringstream in(row.input);
    std::vector<std::string> bodies;
    for (const FrameKind kind : row.kinds) {
      Frame frame = read_frame(in);
      EXPECT_EQ(frame.kind, kind) << row.what;
      // This tests the kind that was read, not the one expected, so a frame wrongly taken for a
      // message also shows up in the comparison of bodies.
      if (frame.kind == FrameKind::message) bodies.push_back(frame.body);
    }
    EXPECT_EQ(bodies, row.bodies) << row.what;
  }
}

TEST(LspFraming, WritesTheLengthInBytes) {
  std::ostringstream out;
  // The body {"a":"é"} has nine characters, but "é" takes two bytes, so the length must be 10.
  write_frame(out, Json{{"a", "é"}});
  EXPECT_EQ(out.str(), "Content-Length: 10\r\n\r\n{\"a\":\"é\"}");
  // Bytes that are not UTF-8 are replaced rather than stopping the reply.
  out.str("");
  // The single byte 0xff becomes U+FFFD, which is three bytes in UTF-8: eight bytes around it and
  // these three make 11.
  write_frame(out, Json{{"a", "\xff"}});
  EXPECT_EQ(out.str(), "Content-Length: 11\r\n\r\n{\"a\":\"\xef\xbf\xbd\"}");
}

// "é" is two bytes and one UTF-16 unit, "𝄞" four bytes and two units (a surrogate pair).
const std::string WIDE_LINE = "\xc3\xa9\xf0\x9d\x84\x9e x";

// WIDE_LINE is 8 bytes and 5 units. "é" is at byte 0 and unit 0, "𝄞" at byte 2 and units 1 and 2,
// the blank at byte 6 and unit 3, "x" at byte 7 and unit 4. Both directions round down to the
// start of a character and stop at the line's end.
TEST(LspPositions, ConvertBetweenBytesAndUtf16Units) {
  // clang-format off
  const struct { std::size_t units, bytes; } rows[] = {
      {0, 0}, {1, 2}, {2, 2} /* inside the pair: before it */, {3, 6}, {4, 7}, {5, 8}, {9, 8} /* past the end */,
  };
  // clang-format on
  for (const auto& row : rows)
    EXPECT_EQ(byte_of_column(WIDE_LINE, row.units, PositionEncoding::utf16), row.bytes) << row.units;
  // The index is the byte offset. Bytes 2 to 5 all belong to "𝄞" and give unit 1; byte 6, the
  // blank, gives 3 because the pair before it takes two units. The last entry, for byte 8, is the
  // line's end.
  const std::size_t units_of_bytes[] = {0, 0, 1, 1, 1, 1, 3, 4, 5};  // inside a character: before it
  for (std::size_t bytes = 0; bytes < std::size(units_of_bytes); ++bytes)
    EXPECT_EQ(column_of_byte(WIDE_LINE, bytes, PositionEncoding::utf16), units_of_bytes[bytes]) << bytes;
  // The "x" after them: where an error there stands.
  EXPECT_EQ(column_of_byte(WIDE_LINE, WIDE_LINE.find('x'), PositionEncoding::utf16), 4U);
  EXPECT_EQ(column_of_byte(WIDE_LINE, WIDE_LINE.find('x'), PositionEncoding::utf8), 7U);
  // In UTF-8 a column is a byte offset already, so 7 stays 7 and only the line's end limits it.
  EXPECT_EQ(byte_of_column(WIDE_LINE, 7, PositionEncoding::utf8), 7U);
  EXPECT_EQ(byte_of_column(WIDE_LINE, 99, PositionEncoding::utf8), WIDE_LINE.size());
  // A sequence cut by the line's end counts only its bytes.
  EXPECT_EQ(byte_of_column("\xf0\x9d", 2, PositionEncoding::utf16), 2U);
}

TEST(LspPositions, OffsetsOfLinesAndColumns) {
  const std::string text = "01\n" + WIDE_LINE + "\n\n1";
  EXPECT_EQ(offset_of(text, 0, 1, PositionEncoding::utf16), 1U);
  EXPECT_EQ(offset_of(text, 0, 9, PositionEncoding::utf16), 2U);  // a column past the line's end stops there
  EXPECT_EQ(offset_of(text, 1, 4, PositionEncoding::utf16), text.find('x'));
  EXPECT_EQ(offset_of(text, 1, 7, PositionEncoding::utf8), text.find('x'));
  EXPECT_EQ(offset_of(text, 2, 0, PositionEncoding::utf16), text.find("\n\n") + 1);
  EXPECT_EQ(offset_of(text, 3, 1, PositionEncoding::utf16), text.size());
  // A line past the last one gives the end of the text, so a position beyond the buffer still maps
  // to a usable offset.
  EXPECT_EQ(offset_of(text, 9, 0, PositionEncoding::utf16), text.size());
}

Json offering(std::vector<std::string> encodings) {
  return {{"capabilities", {{"general", {{"positionEncodings", encodings}}}}}};
}

// The order in which the client lists the encodings does not matter: "utf-8" wins even when it
// comes second. An offer of only "utf-32", no offer, or a "general" that is a number all end at
// "utf-16", and the last of these must not stop the reply.
TEST(LspInitialize, NegotiatesUtf8WhenOfferedElseUtf16) {
  // clang-format off
  const struct { Json params; const char* encoding; } rows[] = {
      {offering({"utf-16", "utf-8"}), "utf-8"}, {offering({"utf-8"}), "utf-8"},
      {offering({"utf-16"}), "utf-16"},         {offering({"utf-32"}), "utf-16"},
      {Json::object(), "utf-16"},               {{{"capabilities", {{"general", 3}}}}, "utf-16"},
  };
  // clang-format on
  for (const auto& row : rows) {
    // The input ends right after the initialize request. Its reply must have been written by then,
    // which is why one reply is expected although no exit follows.
    const Served run = serve_input(framed(request(1, "initialize", row.params)));
    ASSERT_EQ(run.replies.size(), 1U) << row.params;
    EXPECT_EQ(run.replies[0]["result"]["capabilities"]["positionEncoding"], row.encoding) << row.params;
    // In the protocol, 2 is incremental sync: the client sends changed ranges rather than whole
    // texts, and the ranges count in the encoding agreed here.
    EXPECT_EQ(run.replies[0]["result"]["capabilities"]["textDocumentSync"]["change"], 2);
    EXPECT_EQ(run.replies[0]["result"]["serverInfo"]["name"], "qvrlt-lsp");
  }
}

// The status is 0 only when an exit follows a shutdown. An input that just ends gives 1, even
// after a shutdown and even in the middle of a message.
TEST(LspLifecycle, ExitStatusFollowsShutdown) {
  // clang-format off
  const struct { const char* what; std::string input; int status; } rows[] = {
      {"shutdown, exit", INITIALIZE + SHUTDOWN + EXIT, 0},
      {"exit alone", INITIALIZE + EXIT, 1},
      {"exit before initialize", EXIT, 1},
      {"input ends after shutdown", INITIALIZE + SHUTDOWN, 1},
      {"input ends at once", "", 1},
      {"input ends inside a message", INITIALIZE + "Content-Length: 50\r\n\r\n{", 1},
  };
  // clang-format on
  for (const auto& row : rows) EXPECT_EQ(serve_input(row.input).status, row.status) << row.what;
  // Nothing after exit is read.
  EXPECT_EQ(serve_input(INITIALIZE + SHUTDOWN + EXIT + framed(request(5, "shutdown"))).replies.size(), 2U);
}

// The error code of each reply, or 0 for a result; ids as the replies carry them.
std::vector<std::pair<Json, int>> outcomes(const Served& run) {
  // An error without a code would be recorded as 1, so it can never pass for the 0 of a result. A
  // reply without an id, or with a null one, is recorded with null.
  std::vector<std::pair<Json, int>> got;
  for (const Json& reply : run.replies)
    got.emplace_back(reply.value("id", Json()), reply.contains("error") ? reply["error"].value("code", 1) : 0);
  return got;
}

// One input takes the server through its states: before initialize, running, and after shutdown.
// The list of outcomes is compared whole and in order, so a reply too many, such as one to a
// notification, fails the test just as a missing one does.
TEST(LspLifecycle, EveryRequestGetsItsAnswerOrTheProtocolsError) {
  const std::string huge =
      "Content-Length: " + std::to_string(MAX_MESSAGE_SIZE + 1) + "\r\n\r\n" + std::string(MAX_MESSAGE_SIZE + 1, ' ');
  Json string_id = request(0, "textDocument/formatting");
  string_id["id"] = "seven";
  Json object_id = request(0, "shutdown");
  object_id["id"] = Json::object();
  // The order of the frames is part of the test. The same formatting request is answered
  // SERVER_NOT_INITIALIZED before INITIALIZE, METHOD_NOT_FOUND after it, and INVALID_REQUEST once
  // SHUTDOWN has been handled.
  const Served run =
      serve_input(framed(request(1, "textDocument/formatting")) + framed(notification("textDocument/didOpen")) +
                  INITIALIZE + framed(request(2, "initialize")) + framed(notification("initialized")) +
                  framed(request(3, "textDocument/formatting")) + framed(notification("$/unknown")) +
                  framed(string_id) + framed("{not json") + "Bad header\r\n\r\n" + framed("[1]") + framed(object_id) +
                  huge + framed(R"({"jsonrpc":"2.0","id":8,"result":null})") + SHUTDOWN +
                  framed(request(4, "shutdown")) + framed(request(5, "textDocument/formatting")) + EXIT);
  // The entries with id null stand for inputs that give no usable id to answer to. The six inputs
  // from "{not json" to the message with id 8 yield four replies between them. When an input is
  // added there, this list must be extended in the same place.
  const std::vector<std::pair<Json, int>> want = {
      {1, SERVER_NOT_INITIALIZED}, {1, 0},
      {2, INVALID_REQUEST},        {3, METHOD_NOT_FOUND},
      {"seven", METHOD_NOT_FOUND}, {nullptr, PARSE_ERROR},
      {nullptr, INVALID_REQUEST},  {nullptr, INVALID_REQUEST},
      {nullptr, INVALID_REQUEST},  {90, 0},
      {4, INVALID_REQUEST},        {5, INVALID_REQUEST},
  };
  EXPECT_EQ(outcomes(run), want);
  // The refused requests after the shutdown do not undo it: the exit still gives 0.
  EXPECT_EQ(run.status, 0);
}

// What the server sends on a message: no answer for a notification, but diagnostics may follow.
std::vector<Json> send(Session& session, const Json& message) {
  // The message goes in without a header, since handle_message takes a bare body, but the answers
  // come out framed and are read back by replies_in. handle_message is expected to return true for
  // whatever is sent through here.
  std::ostringstream out;
  std::ostringstream log;
  EXPECT_TRUE(handle_message(session, message.dump(), out, log));
  return replies_in(out.str());
}

Json document(const std::string& uri, int version, const std::string& text = "") {
  Json d = {{"uri", uri}, {"version", version}};
  // An empty text leaves the member out, so the same helper also builds the identifiers for
  // didChange, didSave and didClose. It follows that it cannot describe opening an empty document.
  if (!text.empty()) d["text"] = text;
  return d;
}

// Lines and characters count from 0 and the end is exclusive. Equal start and end positions insert
// the text without removing anything.
Json change(int line1, int char1, int line2, int char2, const std::string& text) {
  return {
      {"range", {{"start", {{"line", line1}, {"character", char1}}}, {"end", {{"line", line2}, {"character", char2}}}}},
      {"text", text}};
}

TEST(LspDocuments, BuffersFollowOpenChangeSaveAndClose) {
  Session session;
  // Setting the flag stands in for the initialize exchange. The encoding is left at its default,
  // which the first change below relies on being UTF-16.
  session.initialized = true;
  const std::string uri = "file:///w/a.qvrl";
  send(session, notification("textDocument/didOpen", {{"textDocument", document(uri, 1, "01\n" + WIDE_LINE + "\n")}}));
  ASSERT_EQ(session.documents.count(uri), 1U);
  EXPECT_EQ(session.documents[uri].version, 1);

  // In UTF-16 the "x" stands at column 4, after "é", the pair of "𝄞" and a blank.
  send(session, notification("textDocument/didChange",
                             {{"textDocument", document(uri, 2)},
                              {"contentChanges", {change(1, 4, 1, 5, "1"), change(0, 0, 0, 0, "- a\n")}}}));
  EXPECT_EQ(session.documents[uri].text, "- a\n01\n" + WIDE_LINE.substr(0, 7) + "1\n");
  EXPECT_EQ(session.documents[uri].version, 2);

  session.encoding = PositionEncoding::utf8;
  send(session, notification("textDocument/didChange",
                             {{"textDocument", document(uri, 3)}, {"contentChanges", {change(2, 6, 3, 0, "0")}}}));
  EXPECT_EQ(session.documents[uri].text, "- a\n01\n" + WIDE_LINE.substr(0, 6) + "0");

  // A change that is no range of the text leaves it; a whole text replaces it.
  send(session,
       notification("textDocument/didChange", {{"textDocument", document(uri, 4)},
                                               {"contentChanges", {change(0, 3, 0, 1, "?"), {{"text", "1"}}}}}));
  // The first change ends at column 1, before its start at 3, and is passed over. The second has
  // no range and replaces everything, so the message as a whole still takes effect.
  EXPECT_EQ(session.documents[uri].text, "1");
  send(session, notification("textDocument/didSave", {{"textDocument", document(uri, 4)}, {"text", "10"}}));
  EXPECT_EQ(session.documents[uri].text, "10");
  // Buffers never opened are not made up.
  send(session, notification("textDocument/didChange", {{"textDocument", document("file:///w/b.qvrl", 1)},
                                                        {"contentChanges", {{{"text", "1"}}}}}));
  // This asks with count because a subscript, as on a standard map, would itself create the entry
  // whose absence is being tested.
  EXPECT_EQ(session.documents.count("file:///w/b.qvrl"), 0U);
  send(session, notification("textDocument/didClose", {{"textDocument", document(uri, 4)}}));
  EXPECT_TRUE(session.documents.empty());
}

// Every shape is sent to each of the four methods, so one that is harmless for didClose is also
// tried on didOpen. The last shape names a valid document but has no text, which must not open a
// buffer either.
TEST(LspDocuments, ParamsOfTheWrongShapeAreIgnored) {
  Session session;
  session.initialized = true;
  for (const Json& params :
       {Json(3), Json::array(), Json{{"textDocument", "x"}}, Json{{"textDocument", {{"uri", 1}}}},
        Json{{"textDocument", document("u", 1)}, {"contentChanges", {{{"range", 1}, {"text", 2}}}}}})
    for (const char* method :
         {"textDocument/didOpen", "textDocument/didChange", "textDocument/didSave", "textDocument/didClose"})
      EXPECT_TRUE(send(session, notification(method, params)).empty()) << method << ' ' << params;
  EXPECT_TRUE(session.documents.empty());
}

TEST(LspPaths, FileUrisAndTheirEscapes) {
  // clang-format off
  const struct { const char* uri; const char* path; } rows[] = {
      {"file:///w/a.qvrl", "/w/a.qvrl"},
      {"file:///w/two%20words/%C3%A9.qvrl", "/w/two words/\xc3\xa9.qvrl"},
      {"file:///w/100%25", "/w/100%"},
      {"file:///w/%23%3F%40", "/w/#?@"},
  };
  // clang-format on
  for (const auto& row : rows) {
    // Each row is checked in both directions, so the URIs in the table must be spelled as path_uri
    // writes them: upper-case hex digits, with the blank, "%", "#", "?", "@" and non-ASCII bytes
    // escaped and "/" left alone. Other spellings belong in the one-way checks below.
    EXPECT_EQ(uri_path(row.uri), row.path) << row.uri;
    EXPECT_EQ(path_uri(row.path), row.uri) << row.path;
  }
  // Escapes clients write in lower case or leave cut are read as they stand.
  EXPECT_EQ(uri_path("file:///w/%c3%a9%2"), "/w/\xc3\xa9%2");
  // A URI of another scheme has no path on disk; the empty string says so.
  EXPECT_EQ(uri_path("untitled:Untitled-1"), "");
  // A relative path is joined to the directory, an absolute one ignores it, and with no directory
  // known the relative path stays as it is.
  EXPECT_EQ(path_from("/w", "d.qvrl"), "/w/d.qvrl");
  EXPECT_EQ(path_from("/w/", "/abs.qvrl"), "/abs.qvrl");
  EXPECT_EQ(path_from("", "d.qvrl"), "d.qvrl");
}

// The rows go down in precedence: the explicit option beats rootUri, then the first workspace
// folder beats rootUri, then rootUri alone counts. Members that are null are treated like missing
// ones and leave the directory empty.
TEST(LspInitialize, WorkingDirectoryFromTheOptionsElseTheWorkspace) {
  // clang-format off
  const struct { Json params; const char* directory; } rows[] = {
      {{{"initializationOptions", {{"workingDirectory", "/w/sub"}}}, {"rootUri", "file:///w"}}, "/w/sub"},
      {{{"workspaceFolders", {{{"uri", "file:///w/one"}}, {{"uri", "file:///w/two"}}}}, {"rootUri", "file:///w"}}, "/w/one"},
      {{{"rootUri", "file:///w"}}, "/w"},
      {{{"rootUri", nullptr}, {"workspaceFolders", nullptr}}, ""},
  };
  // clang-format on
  for (const auto& row : rows) {
    Session session;
    std::ostringstream out;
    std::ostringstream log;
    // The message is handed to a session held here, because serve returns only a status and would
    // not let the test look at working_directory.
    handle_message(session, request(1, "initialize", row.params).dump(), out, log);
    EXPECT_EQ(session.working_directory, row.directory) << row.params;
  }
}

// A directory of its own for the definition files a test's sources expand from.
struct Workspace {
  // The path has no slash at its end, which callers rely on when they add "/a.qvrl" to it or cut
  // directory.size() + 1 characters off a longer path.
  std::string directory;
  Workspace() {
    // mkdtemp writes the final name over the X's, so it needs a writable array and not a pointer
    // to a literal.
    char name[] = "/tmp/qvrlt-lsp-unit-XXXXXX";
    directory = ::mkdtemp(name) != nullptr ? name : "";
  }
  // The overload with an error_code is used so that a failed removal does not throw out of a
  // destructor. A copy of a Workspace would delete the directory while the original still uses it,
  // so helpers take it by reference.
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
  std::string write(const std::string& name, const std::string& text) const {
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before the function returns. An existing file is replaced. A name with a directory
    // in it, such as "sub/b.qvrl", needs that directory created first.
    std::ofstream(directory + "/" + name) << text;
    return directory + "/" + name;
  }
};

Session session_in(const Workspace& workspace, PositionEncoding encoding) {
  Session session;
  session.initialized = true;
  session.encoding = encoding;
  session.working_directory = workspace.directory;
  return session;
}

// The diagnostics published on opening `text`.
Json diagnostics_of(Session& session, const std::string& uri, const std::string& text) {
  // The version is fixed at 7, so tests that change or save the document afterwards go on with 8.
  const std::vector<Json> sent =
      send(session, notification("textDocument/didOpen", {{"textDocument", document(uri, 7, text)}}));
  // Null comes back unless exactly one message was sent. Opening a file that other open buffers
  // expand from publishes for those too, so tests that do this ignore the result or call send
  // directly.
  if (sent.size() != 1 || sent[0]["method"] != "textDocument/publishDiagnostics") return nullptr;
  EXPECT_EQ(sent[0]["params"]["uri"], uri);
  EXPECT_EQ(sent[0]["params"]["version"], 7);
  return sent[0]["params"]["diagnostics"];
}

// A range within one line, counted from 0 and with the end exclusive: range(0, 9, 10) is the
// single character at column 9.
Json range(int line, int start, int end) {
  return {{"start", {{"line", line}, {"character", start}}}, {"end", {{"line", line}, {"character", end}}}};
}

TEST(LspDiagnostics, ErrorsAndWarningsOfTheBufferInEitherEncoding) {
  // clang-format off
  const struct {
    std::string text;
    // The severities are the protocol's: 1 for an error, 2 for a warning. A code of 0 stands for a
    // diagnostic that carries none.
    int severity, code;  // severity 0: none at all
    const char* message;
    // In the "x 000000" row the "x" is the thirteenth byte of the line, column 12. In UTF-16 "é"
    // saves one and "𝄞" saves two, so it is column 9. The digits around it make 2 + 6 = 8 bits, so
    // no warning about bits left over is added.
    Json utf16, utf8;
    std::size_t count = 1;  // diagnostics, the first of them the one above
  } rows[] = {
      {"01000001\n", 0, 0, "", nullptr, nullptr},
      // "é" and "𝄞" in a comment before the error: 6 bytes, 3 UTF-16 units.
      {"01 #" + WIDE_LINE.substr(0, 6) + "# x 000000\n", 1, 200, "Unrecognized character: \"x\" [200]", range(0, 9, 10), range(0, 12, 13)},
      // Each character blanked whole: the "é", the "𝄞", the "x", and 1 bit left over.
      {"1\n" + WIDE_LINE + "\n", 1, 200, "Unrecognized character: \"\\xc3\" [200]", range(1, 0, 1), range(1, 0, 2), 4},
      {"(k)01x;*k**z*", 1, 304, "No '@' character was found", range(0, 7, 8), range(0, 7, 8), 2},
      // At the first digit of their byte.
      {"01000001 0101", 2, 0, "4 bits left over at the end are not written", range(0, 9, 10), range(0, 9, 10)},
      {"01000001 # open", 2, 0, "\"#\" comment is never closed", range(0, 9, 10), range(0, 9, 10)},
      // The buffer's own definitions are read from the buffer, which is not on disk.
      {"(k)0100;*k@*0001", 0, 0, "", nullptr, nullptr},
  };
  // clang-format on
  const Workspace workspace;
  // Every row runs once in each encoding with a session of its own, so nothing carries over. The
  // file a.qvrl is never written to the workspace: whatever is found comes from the text of the
  // buffer.
  for (const auto& row : rows)
    for (const PositionEncoding encoding : {PositionEncoding::utf16, PositionEncoding::utf8}) {
      Session session = session_in(workspace, encoding);
      const Json found = diagnostics_of(session, "file://" + workspace.directory + "/a.qvrl", row.text);
      ASSERT_TRUE(found.is_array()) << row.text;
      if (row.severity == 0) {
        EXPECT_EQ(found, Json::array()) << row.text;
        continue;
      }
      ASSERT_EQ(found.size(), row.count) << row.text << found;
      EXPECT_EQ(found[0]["severity"], row.severity) << row.text;
      // Warnings have no "code" member, and value() turns that into the 0 of the table. A plain
      // subscript would compare null with 0.
      EXPECT_EQ(found[0].value("code", 0), row.code) << row.text;
      EXPECT_NE(found[0]["message"].get<std::string>().find(row.message), std::string::npos) << found[0];
      EXPECT_EQ(found[0]["range"], encoding == PositionEncoding::utf16 ? row.utf16 : row.utf8) << row.text;
    }
}

TEST(LspDiagnostics, AnErrorInADefinitionFileStandsAtTheExpansion) {
  const Workspace workspace;
  workspace.write("defs.qvrl", "- " + WIDE_LINE.substr(0, 6) + "\n(l)01x1;\n");
  Session session = session_in(workspace, PositionEncoding::utf16);
  const Json found = diagnostics_of(session, "file://" + workspace.directory + "/a.qvrl", "01\n10 *l@defs.qvrl* 0\n");
  // With the "x" left out the digits still fill a byte: "01", "10", the 011 of the body and the
  // last "0" are 2 + 2 + 3 + 1 = 8 bits. That is why the error is the only diagnostic.
  ASSERT_EQ(found.size(), 1U) << found;
  EXPECT_EQ(found[0]["code"], 200);
  // The diagnostic stands in the open buffer, on the opening "*" of the expansion. The place
  // inside defs.qvrl is given as related information, checked below.
  EXPECT_EQ(found[0]["range"], range(1, 3, 4));
  const Json& related = found[0]["relatedInformation"][0];
  EXPECT_EQ(related["location"]["uri"], "file://" + workspace.directory + "/defs.qvrl");
  EXPECT_EQ(related["location"]["range"], range(1, 5, 6));
  EXPECT_NE(related["message"].get<std::string>().find("in the expansion *l@defs.qvrl*"), std::string::npos);
}

// What qvrlt-check says of `file` in `directory`, a line each, but the notes that name the expansion, which
// the server tells as the related place of the diagnostic itself.
std::vector<std::string> check_lines(const std::string& directory, const std::string& file) {
  // The command changes into the directory so that the paths it prints are relative. The order of
  // the redirections matters: stderr goes to the pipe first and then stdout is thrown away, while
  // the reverse order would throw away both. QVRLT_CHECK has to be a string literal, as it is
  // joined to its neighbours at compile time.
  const std::string command = "cd '" + directory + "' && '" QVRLT_CHECK "' '" + file + "' 2>&1 >/dev/null";
  std::vector<std::string> lines;
  FILE* pipe = ::popen(command.c_str(), "r");
  // Without a pipe the list is empty, and the caller's demand for at least two lines then fails
  // the test.
  if (pipe == nullptr) return lines;
  std::string text;
  // fgets may deliver a long line in several pieces. They are joined first and split into lines
  // only afterwards, so the block size does not affect the result.
  for (char block[4096]; std::fgets(block, sizeof block, pipe) != nullptr;) text += block;
  ::pclose(pipe);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(": note: in the expansion ") == std::string::npos) lines.push_back(line);
  return lines;
}

// A line as qvrlt-check run in `directory` prints it, of a place in UTF-8 positions.
std::string gnu_line(const std::string& directory, const Json& location, const std::string& kind,
                     const std::string& message) {
  // The path must lie below the directory, since its first directory.size() + 1 characters, the
  // directory and the slash, are cut off.
  const std::string path = uri_path(location["uri"].get<std::string>());
  const Json& start = location["range"]["start"];
  // The protocol counts lines and columns from 0, the printed form from 1. The columns agree only
  // if the session used UTF-8 positions, where a column is a byte.
  return path.substr(directory.size() + 1) + ":" + std::to_string(start["line"].get<int>() + 1) + ":" +
         std::to_string(start["character"].get<int>() + 1) + ": " + kind + ": " + message;
}

// The same lines of the server's diagnostics: the place in a definition file is the related one of the
// expansion that read it ("in the expansion X: MESSAGE"); one in the buffer's own definitions stands where
// it is ("in the expansion X here"); the other related places are the notes.
std::vector<std::string> lsp_lines(const Json& found, const std::string& directory, const std::string& source) {
  std::vector<std::string> lines;
  for (const Json& diagnostic : found) {
    const Json related = diagnostic.value("relatedInformation", Json::array());
    const std::string first = related.empty() ? "" : related[0]["message"].get<std::string>();
    // The text of the first related message decides the case. "in the expansion X: MESSAGE" moves
    // the line to the definition file, "in the expansion X here" leaves it at the diagnostic's own
    // range, and anything else is a plain note.
    const bool in_expansion = first.starts_with("in the expansion ");
    const bool in_definition_file = in_expansion && !first.ends_with(" here");
    const Json location =
        in_definition_file ? related[0]["location"] : Json{{"uri", path_uri(source)}, {"range", diagnostic["range"]}};
    lines.push_back(gnu_line(directory, location, diagnostic["severity"] == LSP_ERROR ? "error" : "warning",
                             diagnostic["message"]));
    // An expansion entry has been used up for the place above, or is filtered out by check_lines
    // on the other side, so the notes start after it.
    for (std::size_t note = in_expansion ? 1 : 0; note < related.size(); ++note)
      lines.push_back(gnu_line(directory, related[note]["location"], "note", related[note]["message"]));
  }
  return lines;
}

// The command-line tool serves as the reference: each text is checked by both and the lines must
// match in content, number and order. No expected text is written here, so a new row needs only a
// source that makes the tool print at least two lines.
TEST(LspDiagnostics, SeveralErrorsAFileAsQvrltCheckGivesThem) {
  const Workspace workspace;
  workspace.write("defs.qvrl", "(l)01x1;\n(m)0y0;\n(n)0000 *z@defs.qvrl* 0000;\n(h)0110;\n");
  workspace.write("again.qvrl", "(u)00000000;\r\n(u)1; 0\n");
  // The row that starts with a byte order mark is split into two literals because a hex escape
  // takes in every hex digit after it, and "\xbf" followed by 01000001 would be read as one
  // number.
  const std::string rows[] = {
      "01000001 x\n0100001y0\n",
      // The same definition's error comes once; a body's expansion that fails is blanked in the body.
      "*l@defs.qvrl* *l@defs.qvrl* *m@defs.qvrl* 0000 *n@defs.qvrl*",
      // Errors of the expansion itself: a label not defined, a file not there, a name left open.
      "*k@* 0100 *k@nowhere.qvrl* 0001 *q@defs.qvrl* (d)01;*d@*0 *e@",
      "- \xc3\xa9\n01 \xf0\x9d\x84\x9e 1\n(k)01x;*k@*0",
      // Bits left over whose byte begins in a body.
      "01000001 *h@defs.qvrl* 1 x",
      // Notes: the name meant, and what a rejected character says of the file.
      "01000001 *hx@defs.qvrl*\n",
      "\xef\xbb\xbf"
      "01000001\r\n",
      // Warnings of the files read as a whole: definitions never reached, line ends, stray characters.
      "*u@again.qvrl* (a)0;(a)1; *a@* 0000000 x",
      // No more than 20.
      std::string(30, 'x'),
  };
  for (const std::string& text : rows) {
    // The same text goes to the disk for the tool and into the buffer for the server. The file is
    // overwritten for each row, while the two definition files are shared by all of them.
    workspace.write("a.qvrl", text);
    Session session = session_in(workspace, PositionEncoding::utf8);
    const std::string source = workspace.directory + "/a.qvrl";
    const Json found = diagnostics_of(session, "file://" + source, text);
    const std::vector<std::string> checked = check_lines(workspace.directory, "a.qvrl");
    // Two empty lists would be equal, so this makes sure that there was something to compare.
    EXPECT_GE(checked.size(), 2U) << text;
    EXPECT_EQ(lsp_lines(found, workspace.directory, source), checked) << text;
  }
}

TEST(LspDiagnostics, AnOpenDefinitionBufferIsWhatExpansionsRead) {
  const Workspace workspace;
  workspace.write("defs.qvrl", "(l)01101100;\n");
  Session session = session_in(workspace, PositionEncoding::utf8);
  const std::string uri = "file://" + workspace.directory + "/a.qvrl";
  const std::string defs = "file://" + workspace.directory + "/defs.qvrl";
  // Through another name of the file, and through a file not on the disk yet.
  ASSERT_EQ(diagnostics_of(session, uri, "*l@./defs.qvrl* *n@sub/../new.qvrl*").size(), 1U);
  // This buffer reads an unrelated file. The counts of two below prove that it is not checked
  // again along with the others.
  diagnostics_of(session, "file://" + workspace.directory + "/other.qvrl", "*l@elsewhere.qvrl*");
  const auto published = [](const std::vector<Json>& sent) {
    std::map<std::string, Json> by_uri;
    // The result is keyed by URI, so its size is the number of distinct documents published for,
    // whatever the order. A document published twice would keep its last list.
    for (const Json& each : sent) by_uri[each["params"]["uri"]] = each["params"]["diagnostics"];
    return by_uri;
  };
  // Opening an unsaved buffer checks again the sources that read its file.
  std::map<std::string, Json> sent = published(
      send(session, notification("textDocument/didOpen", {{"textDocument", document(defs, 1, "(l)0110110;\n")}})));
  ASSERT_EQ(sent.size(), 2U);
  // The buffer's definition has one digit fewer than the file's. The error for new.qvrl remains,
  // and the 7 bits that are now in the output no longer fill a byte.
  ASSERT_EQ(sent[uri].size(), 2U) << sent[uri];
  EXPECT_EQ(sent[uri][0]["code"], 305);
  EXPECT_EQ(sent[uri][1]["message"], "7 bits left over at the end are not written");
  sent = published(
      send(session,
           notification("textDocument/didOpen",
                        {{"textDocument", document("file://" + workspace.directory + "/new.qvrl", 1, "(n)0;\n")}})));
  ASSERT_EQ(sent.size(), 2U);
  // The "0" from the new buffer completes the byte, 7 + 1 = 8 bits, and with the missing file now
  // supplied by a buffer nothing is left to report.
  EXPECT_EQ(sent[uri], Json::array());
  // A change to it, placed in the buffer's text.
  sent = published(send(
      session, notification("textDocument/didChange",
                            {{"textDocument", document(defs, 2)}, {"contentChanges", {change(0, 3, 0, 3, "1x")}}})));
  ASSERT_EQ(sent.size(), 2U);
  ASSERT_EQ(sent[uri].size(), 2U) << sent[uri];
  EXPECT_EQ(sent[uri][0]["code"], 200);
  // The insertion turns the line into "(l)1x0110110;", so the "x" stands at column 4 of the
  // unsaved text. On disk that column holds a digit.
  EXPECT_EQ(sent[uri][0]["relatedInformation"][0]["location"], Json({{"uri", defs}, {"range", range(0, 4, 5)}}));
  // The added "1" counts and the "x" does not: 8 bits from defs.qvrl and 1 from new.qvrl are 9,
  // one more than a byte.
  EXPECT_EQ(sent[uri][1]["message"], "1 bit left over at the end is not written");
  // Closed, the file is read again: its 8 bits, and the 1 of new.qvrl's buffer.
  sent = published(send(session, notification("textDocument/didClose", {{"textDocument", document(defs, 2)}})));
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[defs], Json::array());
  ASSERT_EQ(sent[uri].size(), 1U) << sent[uri];
  EXPECT_EQ(sent[uri][0]["message"], "1 bit left over at the end is not written");
}

TEST(LspDiagnostics, ADefinitionFileThatCouldBlockIsNotRead) {
  const Workspace workspace;
  // Opening a FIFO for reading normally waits for a writer, and none exists here, so a server that
  // tried to read it would hang the test. Reading /dev/zero, the other path, would never come to
  // an end.
  ASSERT_EQ(::mkfifo((workspace.directory + "/pipe.qvrl").c_str(), 0600), 0);
  for (const char* path : {"pipe.qvrl", "/dev/zero"}) {
    Session session = session_in(workspace, PositionEncoding::utf8);
    // The source claims to be in /elsewhere, yet "pipe.qvrl" is found, because paths in expansions
    // start from the session's working directory.
    const Json found = diagnostics_of(session, "file:///elsewhere/a.qvrl", std::string("0 *l@") + path + "*");
    ASSERT_EQ(found.size(), 1U) << path;
    EXPECT_EQ(found[0]["range"], range(0, 2, 3));
    EXPECT_NE(found[0]["message"].get<std::string>().find("is a FIFO or a device"), std::string::npos) << found[0];
  }
}

TEST(LspDiagnostics, ChangesRecheckAndClosingClears) {
  const Workspace workspace;
  Session session = session_in(workspace, PositionEncoding::utf8);
  const std::string uri = "file://" + workspace.directory + "/a.qvrl";
  ASSERT_EQ(diagnostics_of(session, uri, "01000001").size(), 0U);
  std::vector<Json> sent =
      send(session, notification("textDocument/didChange",
                                 {{"textDocument", document(uri, 8)}, {"contentChanges", {change(0, 8, 0, 8, "x")}}}));
  ASSERT_EQ(sent.size(), 1U);
  // The published version is that of the change, which lets a client tell these results from those
  // for the text before it.
  EXPECT_EQ(sent[0]["params"]["version"], 8);
  EXPECT_EQ(sent[0]["params"]["diagnostics"][0]["range"], range(0, 8, 9));
  sent = send(session, notification("textDocument/didClose", {{"textDocument", document(uri, 8)}}));
  ASSERT_EQ(sent.size(), 1U);
  // Clients keep showing the last list they were sent for a document, so closing must publish an
  // empty one to remove it.
  EXPECT_EQ(sent[0]["params"]["diagnostics"], Json::array());
}

TEST(LspDiagnostics, SavingADefinitionFileChecksTheBuffersThatExpandFromIt) {
  const Workspace workspace;
  workspace.write("defs.qvrl", "(l)01101100;\n");
  Session session = session_in(workspace, PositionEncoding::utf8);
  const std::string uri = "file://" + workspace.directory + "/a.qvrl";
  const std::string defs = "file://" + workspace.directory + "/defs.qvrl";
  ASSERT_EQ(diagnostics_of(session, uri, "*l@defs.qvrl*"), Json::array());
  // A buffer that does not expand from defs.qvrl, so the count of two below shows that only the
  // dependent buffer is checked again.
  diagnostics_of(session, "file://" + workspace.directory + "/other.qvrl", "*l@elsewhere.qvrl*");
  // a.qvrl is open and reads this file, so two messages are sent here. The helper then returns
  // null, and the result is left unused.
  diagnostics_of(session, defs, "(l)01101100;\n");
  // The disk and the didSave message get the same 7-bit definition, as after a real save in an
  // editor.
  workspace.write("defs.qvrl", "(l)0110110;\n");
  const std::vector<Json> sent = send(
      session, notification("textDocument/didSave", {{"textDocument", document(defs, 8)}, {"text", "(l)0110110;\n"}}));
  ASSERT_EQ(sent.size(), 2U);
  // The order is fixed: the saved document comes first, then the buffer that expands from it.
  EXPECT_EQ(sent[0]["params"]["uri"], defs);
  EXPECT_EQ(sent[1]["params"]["uri"], uri);
  EXPECT_EQ(sent[1]["params"]["diagnostics"][0]["message"], "7 bits left over at the end are not written");
}

TEST(LspDiagnostics, ATranslationPastItsTimeIsEnded) {
  // With no time allowed, a mebibyte of digits must yield an empty result and not a partial one.
  EXPECT_FALSE(translate_buffer(std::string(1 << 20, '0'), "a.qvrl", "", std::chrono::milliseconds(0)));
  const auto done = translate_buffer("0", "a.qvrl", "", TRANSLATION_LIMIT);
  ASSERT_TRUE(done);
  // A single digit leaves 1 bit over, so the finished translation has exactly this warning to
  // show.
  EXPECT_EQ(done->found["diagnostics"].size(), 1U);
}

TEST(LspDiagnostics, AllRoundsShareOneTimeLimit) {
  // 20 errors after 32 MiB: 20 rounds, each reading it all, take longer than the limit.
  std::string text(std::size_t{32} << 20, '0');
  text += std::string(20, 'x');
  constexpr std::chrono::milliseconds LIMIT{100};
  const auto start = std::chrono::steady_clock::now();
  const auto found = translate_buffer(std::move(text), "a.qvrl", "", LIMIT);
  // The margin of 200 ms covers stopping the work. If every round had the limit to itself, the 20
  // rounds could take up to 2 seconds and fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, LIMIT + std::chrono::milliseconds(200));
  // What the rounds that ended found, if any did.
  if (found) {
    EXPECT_EQ(found->found["complete"], false);
    EXPECT_LT(found->found["diagnostics"].size(), 20U);
  }
}

// The result of one request on a session.
Json ask(Session& session, const std::string& method, Json params) {
  std::ostringstream out;
  std::ostringstream log;
  handle_message(session, request(3, method, std::move(params)).dump(), out, log);
  const std::vector<Json> replies = replies_in(out.str());
  // An error reply has no "result" and reads as null, just like a null result. Zero or several
  // replies give a string that matches no expected value.
  return replies.size() == 1 ? replies[0].value("result", Json()) : Json("no single reply");
}

Json at(const std::string& uri, int line, int character) {
  return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}

Json location(const std::string& uri, Json range) { return {{"uri", uri}, {"range", std::move(range)}}; }

TEST(LspNavigation, SymbolsDefinitionsAndReferencesAcrossFiles) {
  const Workspace workspace;
  const std::string defs = "file://" + workspace.directory + "/defs.qvrl";
  const std::string other = "file://" + workspace.directory + "/sub/b.qvrl";
  workspace.write("defs.qvrl", "- " + WIDE_LINE.substr(0, 6) + "\n(l)01101100;\n( two words )1;\n");
  std::filesystem::create_directory(workspace.directory + "/sub");
  // Paths count from the working directory, so "defs.qvrl" written in sub/b.qvrl is the file at
  // the top. The other two expansions share the name "l" but lead elsewhere and must not turn up
  // among the references.
  workspace.write("sub/b.qvrl", "*l@defs.qvrl* *l@elsewhere.qvrl* *l@*\n");
  Session session = session_in(workspace, PositionEncoding::utf16);
  const std::string uri = "file://" + workspace.directory + "/a.qvrl";
  // A definition inside a comment is none; "#" runs across lines.
  const std::string text = "(m)0100; - (x)1;\n#" + WIDE_LINE.substr(0, 6) + "\n# *m@* *l@ defs.qvrl* *l@*\n";
  diagnostics_of(session, uri, text);

  const Json symbols = ask(session, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}});
  // Only "m" is listed, because "(x)1;" stands after "- " and is part of a comment.
  ASSERT_EQ(symbols.size(), 1U) << symbols;
  EXPECT_EQ(symbols[0]["name"], "m");
  EXPECT_EQ(symbols[0]["range"], range(0, 0, 8));
  // The file exists on disk and has definitions, but it is not open, and symbols are given for
  // open buffers only.
  EXPECT_EQ(ask(session, "textDocument/documentSymbol", {{"textDocument", {{"uri", defs}}}}), Json::array());

  // clang-format off
  const struct { int line, character; Json found; } rows[] = {
      {2, 2, location(uri, range(0, 0, 8))},   // "*m@*" from its first character
      {2, 5, location(uri, range(0, 0, 8))},   // to its last
      {2, 7, location(defs, range(1, 0, 12))}, // blanks in the path are no part of it
      {2, 6, nullptr},                         // between the two
      {2, 22, nullptr},                        // "l" is not defined here
      {0, 1, nullptr},                         // a definition leads nowhere
      {1, 1, nullptr},                         // a comment neither
  };
  // clang-format on
  for (const auto& row : rows)
    EXPECT_EQ(ask(session, "textDocument/definition", at(uri, row.line, row.character)), row.found)
        << row.line << ':' << row.character;

  // From an expansion or from the definition itself, in the open buffers and the workspace's files, whose
  // paths are from the working directory as qvrlt takes them; the declaration when asked for.
  const Json everywhere = Json::array({location(uri, range(2, 7, 21)), location(other, range(0, 0, 13))});
  // The order in which files are searched is not part of what is tested, so both sides are sorted
  // before they are compared.
  const auto sorted = [](Json found) {
    std::sort(found.begin(), found.end());
    return found;
  };
  EXPECT_EQ(sorted(ask(session, "textDocument/references", at(uri, 2, 8))), sorted(everywhere));
  Json declared = at(defs, 1, 1);
  declared["context"] = {{"includeDeclaration", true}};
  EXPECT_EQ(ask(session, "textDocument/references", declared), Json::array()) << "defs.qvrl is not open";
  // The buffer is opened with the very text of the file, so the ranges are the same. The only
  // difference from the request above is that the document is now open.
  diagnostics_of(session, defs, file_text(session, workspace.directory + "/defs.qvrl"));
  Json with_declaration = everywhere;
  with_declaration.push_back(location(defs, range(1, 0, 12)));
  EXPECT_EQ(sorted(ask(session, "textDocument/references", declared)), sorted(with_declaration));
  EXPECT_EQ(ask(session, "textDocument/references", at(uri, 1, 0)), Json::array());
}

// The listing's example: a byte across an expansion, one whose digits span lines, and a comment between.
const std::string LISTED = "0100100001100101 - \"He\"\n*l@defs.qvrl* 0110\n1111 # across\nlines # 00100001\n";

TEST(LspOutput, HoverShowsWhatAnExpansionSpellsAndTheByteOfADigit) {
  const Workspace workspace;
  workspace.write("defs.qvrl", "(l)01101100;\n(odd) 011 - c;\n(mixed)1 *l@*;\n");
  Session session = session_in(workspace, PositionEncoding::utf16);
  const std::string uri = "file://" + workspace.directory + "/a.qvrl";
  diagnostics_of(session, uri,
                 LISTED + "*odd@defs.qvrl* *mixed@defs.qvrl* *none@defs.qvrl* #" + WIDE_LINE.substr(0, 6) + "# 1\n");
  // A hover without content becomes the word "null", so the table can hold both cases as strings.
  const auto shown = [&](int line, int character) {
    const Json found = ask(session, "textDocument/hover", at(uri, line, character));
    return found.is_null() ? std::string("null") : found["contents"]["value"].get<std::string>();
  };
  const std::string defs = workspace.directory + "/defs.qvrl";
  // clang-format off
  const struct { int line, character; std::string shown; } rows[] = {
      {1, 0, "`*l@defs.qvrl*`: 8 bits `01101100`, bytes `0x6c`\n\ndefined at " + defs + ":1"},
      {4, 3, "`*odd@defs.qvrl*`: 3 bits `011`, bytes `+3 bits`\n\ndefined at " + defs + ":2"},
      {4, 17, "`*mixed@defs.qvrl*`: defined at " + defs + ":3; its body holds more than digits"},
      {4, 36, "`*none@defs.qvrl*`: no definition found"},
      {0, 0, "output offset 0 (0x00000000): byte `0x48` = `01001000`, bit 1 of 8 from the most significant"},
      {0, 10, "output offset 1 (0x00000001): byte `0x65` = `01100101`, bit 3 of 8 from the most significant"},
      {3, 15, "output offset 4 (0x00000004): byte `0x21` = `00100001`, bit 8 of 8 from the most significant"},
      {1, 14, "output offset 3 (0x00000003): byte `0x6f` = `01101111`, bit 1 of 8 from the most significant"},
      {0, 19, "null"},  // a comment
      {3, 0, "null"},   // a comment across lines
      {1, 13, "null"},  // a blank
  };
  // clang-format on
  for (const auto& row : rows) EXPECT_EQ(shown(row.line, row.character), row.shown) << row.line << ':' << row.character;

  // A byte whose bits come partly from an expansion has no bit place among the buffer's digits.
  workspace.write("defs.qvrl", "(h)0110;\n");
  diagnostics_of(session, uri, "0100 *h@defs.qvrl* 01000001\n");
  EXPECT_EQ(shown(0, 0), "null");
  EXPECT_EQ(shown(0, 19),
            "output offset 1 (0x00000001): byte `0x41` = `01000001`, bit 1 of 8 from the most significant");
}

TEST(LspOutput, InlayHintsGiveTheOffsetOfEachLineThatCompletesAByte) {
  const Workspace workspace;
  workspace.write("defs.qvrl", "(l)01101100;\n");
  Session session = session_in(workspace, PositionEncoding::utf8);
  const std::string uri = "file://" + workspace.directory + "/a.qvrl";
  // The comment line shifts LISTED down by one, and the closing "0101" is half a byte, so neither
  // of these two lines may get a hint.
  diagnostics_of(session, uri, "- nothing\n" + LISTED + "0101\n");
  Json range = {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 9}, {"character", 0}}}};
  const Json hints = ask(session, "textDocument/inlayHint", {{"textDocument", {{"uri", uri}}}, {"range", range}});
  std::vector<std::pair<int, std::string>> got;
  for (const Json& hint : hints) got.emplace_back(hint["position"]["line"], hint["label"]);
  const std::vector<std::pair<int, std::string>> want = {
      {1, "00000000"}, {2, "00000002"}, {3, "00000003"}, {4, "00000004"}};
  EXPECT_EQ(got, want);
  // Only the lines asked for.
  range = {{"start", {{"line", 2}, {"character", 0}}}, {"end", {{"line", 3}, {"character", 0}}}};
  got.clear();
  for (const Json& hint : ask(session, "textDocument/inlayHint", {{"textDocument", {{"uri", uri}}}, {"range", range}}))
    got.emplace_back(hint["position"]["line"], hint["label"]);
  // The line on which the range ends is included, even though the end is at its character 0.
  EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{{2, "00000002"}, {3, "00000003"}}));
}

TEST(LspCompletion, ExpansionsAfterTheMarkAndFilesAfterTheAt) {
  const Workspace workspace;
  std::filesystem::create_directory(workspace.directory + "/sub");
  workspace.write("sub/defs.qvrl", "(l)01101100;\n- (x)1;\n");
  Session session = session_in(workspace, PositionEncoding::utf16);
  const std::string uri = "file://" + workspace.directory + "/a.qvrl";
  diagnostics_of(session, uri, "(m)0100;\n" + WIDE_LINE.substr(0, 6) + " *\n*m@\n01");
  const auto labels = [&](int line, int character) {
    const Json found = ask(session, "textDocument/completion", at(uri, line, character));
    std::vector<std::string> got;
    // An answer without "items", null included, counts as no suggestions.
    if (found.contains("items"))
      for (const Json& item : found["items"]) got.push_back(item["label"]);
    std::sort(got.begin(), got.end());
    return got;
  };
  EXPECT_EQ(labels(1, 5), (std::vector<std::string>{"l@sub/defs.qvrl*", "m@*"}));  // after "é𝄞 *"
  // After the "@" only paths are offered, written from the working directory and with the closing
  // "*". The open a.qvrl was never written to the disk and is not among them.
  EXPECT_EQ(labels(2, 3), (std::vector<std::string>{"sub/defs.qvrl*"}));
  EXPECT_EQ(labels(3, 2), std::vector<std::string>{});
  // The cursor is one column to the left, before the "*", so no expansion has been started and
  // nothing is offered.
  EXPECT_EQ(labels(1, 4), std::vector<std::string>{});
}

}  // namespace
