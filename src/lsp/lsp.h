// qvrlt-lsp: the language server's framing, open buffers, positions, translations and requests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "rounds/rounds.h"

using Json = nlohmann::json;

// JSON-RPC and LSP error codes.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int SERVER_NOT_INITIALIZED = -32002;

// A body larger than this is read past, never held.
constexpr std::size_t MAX_MESSAGE_SIZE = std::size_t{64} << 20;

// framing.cpp: Content-Length framing.
enum class FrameKind { message, malformed_header, too_large, end_of_input };
struct Frame {
  FrameKind kind;
  std::string body;
};
Frame read_frame(std::istream& in);
void write_frame(std::ostream& out, const Json& message);

// positions.cpp: LSP positions, counted in the negotiated encoding, as byte offsets of a text.
enum class PositionEncoding { utf8, utf16 };
const char* encoding_name(PositionEncoding encoding);
// The byte offset within `line` (no line feed) of `units` code units of `encoding`; past the end, its end.
std::size_t byte_of_column(std::string_view line, std::size_t units, PositionEncoding encoding);
// The code units of `encoding` that the first `bytes` bytes of `line` hold.
std::size_t column_of_byte(std::string_view line, std::size_t bytes, PositionEncoding encoding);
// The byte offset in `text` of a position; a line past the last gives the end of the text.
std::size_t offset_of(std::string_view text, std::size_t line, std::size_t character, PositionEncoding encoding);

// The byte offset after the character that starts at `byte` of `line`.
std::size_t character_end(std::string_view line, std::size_t byte);
// The line of `text` numbered from 1, without its line feed; empty past the last.
std::string_view line_of(std::string_view text, std::int64_t number);
// A place as the translator counts it: line and byte column from 1.
struct TextPlace {
  std::int32_t line = 0;
  std::int32_t column = 0;
};
// The LSP range from the first character of `first` to the last of `last`, translator's places in `text`.
Json lsp_range(std::string_view text, const TextPlace& first, const TextPlace& last, PositionEncoding encoding);

// paths.cpp: file URIs and the paths they name.
// The path of a "file://" URI, its escapes decoded; empty for any other URI.
std::string uri_path(std::string_view uri);
std::string path_uri(std::string_view path);
// `path` as seen from `directory`: unchanged when absolute or when there is no directory.
std::string path_from(const std::string& directory, const std::string& path);

// server.cpp: the session and its messages.
struct Document {
  std::string text;
  long long version = 0;
  std::vector<std::string> definition_files;  // that its last translation read, as same_file_key gives them
};
struct Session {
  bool initialized = false;
  bool shutting_down = false;
  PositionEncoding encoding = PositionEncoding::utf16;
  std::string working_directory;
  std::map<std::string, Document> documents;  // by URI
};

// paths.cpp, what needs the session: files as the server reads them.
// A path of an expansion as a path to open: from the working directory, or the server's own without one.
std::string session_path(const Session& session, const std::string& path);
// A buffer's path as qvrlt-check run in the working directory names its FILE: from there when it is under it.
std::string path_as_named(const Session& session, const std::string& path);
// The text of a file: its open buffer, else the file when it is a regular one; empty otherwise.
std::string file_text(const Session& session, const std::string& path);
// Equal for two names of one file.
std::string same_file_key(const std::string& path);
// The open buffers but `except_uri`'s, which expansions read in place of their files: each path and its text.
using OpenBuffers = std::vector<std::pair<std::string, std::string_view>>;
OpenBuffers open_buffers(const Session& session, const std::string& except_uri);
// The .qvrl files under the working directory.
std::vector<std::string> workspace_files(const Session& session);

// rounds.cpp: the translator's view of a buffer, from rounds over it as qvrlt-check's over a FILE, in a child
// that starts them with fresh run state, the open `buffers` standing for their files, and has `limit` to answer
// for all of them; none past it. {"diagnostics": [{severity, message, code, place: {file, line, column},
// expansion: {line, column, text}, notes: [{place, message}]}], "definition_files": [path, ...], "complete":
// false when rounds were cut short}, places as the translator counts them, file "" for the buffer.
constexpr int LSP_ERROR = 1;
constexpr int LSP_WARNING = 2;
constexpr std::chrono::milliseconds TRANSLATION_LIMIT{2000};
// A byte written, with the places of its first and last digit; `mixed` when an expansion gave some of its
// bits, and `line` the buffer's line that completes it (for a byte an expansion completes, the line of its
// closing "*").
struct ByteRecord {
  unsigned char value;
  bool mixed;
  std::int32_t line;
  TextPlace first;
  TextPlace last;
};
struct BufferTranslation {
  Json found;                     // {"diagnostics": [...], ...}
  std::vector<ByteRecord> bytes;  // with byte events only, at their offsets, from a single round
};
std::optional<BufferTranslation> translate_buffer(std::string text, const std::string& shown,
                                                  const std::string& working_directory, std::chrono::milliseconds limit,
                                                  const OpenBuffers& buffers = {}, bool with_bytes = false);

// translation.cpp: one round, in a child of the rounds' process, which it ends. Its records besides those of
// rounds/: a diagnostic as JSON, the byte records, and the first expansion of a definition file (its path,
// name and place), where a warning about that file stands also once a blank has removed it.
inline constexpr char DIAGNOSTIC_RECORD = 'J';
inline constexpr char BYTES_RECORD = 'B';
inline constexpr char FIRST_EXPANSION_RECORD = 'F';
using FirstExpansions = std::unordered_map<std::string, Expansion>;  // by the path expanded from
[[noreturn]] void translate_round(Rounds& rounds, bool with_bytes, const FirstExpansions& earlier);

// outline.cpp: the constructs of a text, at the translator's places (line and byte column from 1, the
// first and last character of each).
enum class ConstructKind { definition, expansion };
struct Construct {
  ConstructKind kind;
  std::string name;  // blanks removed
  std::string path;  // of an expansion; empty for its own file
  TextPlace first;
  TextPlace last;
};
std::vector<Construct> constructs_of(std::string_view text);

// navigation.cpp: the answers to documentSymbol, definition and references.
// The buffer a request names, with its path; no document when it is not open.
struct Target {
  std::string uri;
  std::string path;
  const Document* document = nullptr;
};
Target target_of(const Session& session, const Json& params);
// params.position, or an empty object.
const Json& position_of(const Json& params);
// The construct under an LSP position of `text`.
const Construct* construct_at(const std::vector<Construct>& constructs, std::string_view text, const Json& position,
                              PositionEncoding encoding);
// The definition an expansion of the buffer `uri` reads: where it is, and the text of its file.
struct FoundDefinition {
  std::string uri;
  std::string text;
  Construct construct;
};
std::optional<FoundDefinition> find_definition(const Session& session, const std::string& uri, const std::string& text,
                                               const std::vector<Construct>& constructs, const Construct& expansion);
Json document_symbols(const Session& session, const Json& params);
Json definition(const Session& session, const Json& params);
Json references(const Session& session, const Json& params);

// output_view.cpp: the answers to hover and inlayHint, from the bytes a translation writes.
Json hover(const Session& session, const Json& params);
Json inlay_hints(const Session& session, const Json& params);

// completion.cpp: the answer to completion after "*" and "@".
Json completion(const Session& session, const Json& params);

// diagnostics.cpp: the translator's diagnostics as LSP's, in the negotiated encoding.
Json lsp_diagnostics(const Session& session, const std::string& uri, const Document& document, const Json& translation);
// Translates the buffer, publishes what it found and keeps the definition files it read; a translation whose
// first round ran out of time, or whose child failed, publishes nothing new.
void publish_diagnostics(Session& session, const std::string& uri, std::ostream& out, std::ostream& log);
// Checks again the open buffers whose last translation read the file of `uri`, whose buffer changed, opened or
// closed.
void publish_dependents(Session& session, const std::string& uri, std::ostream& out, std::ostream& log);
// Clears the diagnostics of a closed buffer.
void publish_no_diagnostics(const std::string& uri, std::ostream& out);

// Acts on one framed body and writes what it answers; returns false once `exit` has come.
bool handle_message(Session& session, std::string_view body, std::ostream& out, std::ostream& log);
// Serves until `exit` or the end of the input; returns the exit status.
int serve(std::istream& in, std::ostream& out, std::ostream& log);
