// qvrlt-lsp: the language server's framing, open buffers, positions and requests.
#pragma once

#include <cstddef>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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

// server.cpp: the session and its messages.
struct Document {
  std::string text;
  long long version = 0;
};
struct Session {
  bool initialized = false;
  bool shutting_down = false;
  PositionEncoding encoding = PositionEncoding::utf16;
  std::string working_directory;
  std::map<std::string, Document> documents;  // by URI
};
// Acts on one framed body and writes what it answers; returns false once `exit` has come.
bool handle_message(Session& session, std::string_view body, std::ostream& out, std::ostream& log);
// Serves until `exit` or the end of the input; returns the exit status.
int serve(std::istream& in, std::ostream& out, std::ostream& log);
