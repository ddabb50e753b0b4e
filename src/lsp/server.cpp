// qvrlt-lsp's session: the lifecycle, the open buffers, and an answer for every request.
#include "lsp/lsp.h"

#ifndef QVRLT_VERSION
// Used when the build defines no version; initialize reports it to the client in serverInfo.
#define QVRLT_VERSION "unknown"
#endif

namespace {

// The member `key` of an object, if it is there and of the kind `is` asks for; never throws.
const Json* member(const Json& object, const char* key, bool (Json::*is)() const noexcept) {
  // The result points into `object`, so it is valid only while the parsed message lives and is
  // unchanged.
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found != object.end() && ((*found).*is)() ? &*found : nullptr;
}
// These four give null for a missing member and for one of the wrong kind alike, so callers make a
// single test before going deeper.
const Json* object_member(const Json& o, const char* key) { return member(o, key, &Json::is_object); }
const Json* string_member(const Json& o, const char* key) { return member(o, key, &Json::is_string); }
const Json* array_member(const Json& o, const char* key) { return member(o, key, &Json::is_array); }
// The parser stores non-negative integers as unsigned, so -1 and 1.5 are both refused here, which
// keeps the later conversion to size_t in range.
const Json* number_member(const Json& o, const char* key) { return member(o, key, &Json::is_number_unsigned); }

void respond(std::ostream& out, const Json& id, Json result) {
  write_frame(out, {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

// Callers pass a null id when the message had none that could be read or used, as JSON-RPC asks.
void respond_error(std::ostream& out, const Json& id, int code, const std::string& message) {
  write_frame(out, {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// UTF-8 when the client offers it: no conversion at all. Else the protocol's default, UTF-16.
PositionEncoding negotiated_encoding(const Json& params) {
  // `general` first holds the capabilities and then their "general" member; a gap at either level
  // ends in UTF-16.
  const Json* general = object_member(params, "capabilities");
  general = general ? object_member(*general, "general") : nullptr;
  const Json* offered = general ? array_member(*general, "positionEncodings") : nullptr;
  if (offered)
    for (const Json& name : *offered)
      if (name.is_string() && name.get_ref<const std::string&>() == "utf-8") return PositionEncoding::utf8;
  return PositionEncoding::utf16;
}

// Label paths are taken from the working directory: the one asked for, else the first workspace folder.
std::string working_directory(const Json& params) {
  // A workingDirectory option is a plain path and wins even when empty; the folder and root are
  // URIs and go through uri_path.
  const Json* options = object_member(params, "initializationOptions");
  if (const Json* asked = options ? string_member(*options, "workingDirectory") : nullptr)
    return asked->get<std::string>();
  std::string uri;
  const Json* folders = array_member(params, "workspaceFolders");
  if (folders && !folders->empty())
    if (const Json* first = string_member(folders->front(), "uri")) uri = first->get<std::string>();
  // rootUri, the older way to name a workspace, is looked at only when no folder gave a URI.
  if (const Json* root = uri.empty() ? string_member(params, "rootUri") : nullptr) uri = root->get<std::string>();
  // Empty when nothing was given or the URI is not a file one. session_path then falls back to the
  // server's own directory, and workspace_files finds nothing.
  return uri_path(uri);
}

// The encoding is settled before the reply is built because the reply announces it, and every
// later position is read by it.
Json initialize(Session& session, const Json& params) {
  session.initialized = true;
  session.encoding = negotiated_encoding(params);
  session.working_directory = working_directory(params);
  // Change kind 2 is the protocol's incremental sync, which is why apply_change must handle
  // ranges. includeText makes the client send the text that save_document takes over.
  const Json sync = {{"openClose", true}, {"change", 2}, {"save", {{"includeText", true}}}};
  // A provider announced here needs its branch in handle_request, or clients will get
  // METHOD_NOT_FOUND for it.
  const Json capabilities = {{"positionEncoding", encoding_name(session.encoding)},
                             {"textDocumentSync", sync},
                             {"documentSymbolProvider", true},
                             {"definitionProvider", true},
                             {"referencesProvider", true},
                             {"hoverProvider", true},
                             {"inlayHintProvider", true},
                             {"completionProvider", {{"triggerCharacters", {"*", "@"}}}}};
  return {{"capabilities", capabilities}, {"serverInfo", {{"name", "qvrlt-lsp"}, {"version", QVRLT_VERSION}}}};
}

// The URI of params.textDocument, empty when there is none.
std::string document_uri(const Json& params) {
  const Json* document = object_member(params, "textDocument");
  const Json* uri = document ? string_member(*document, "uri") : nullptr;
  return uri ? uri->get<std::string>() : std::string();
}

// Opening a URI that is already open replaces its buffer. Without a URI or a text nothing is
// stored, and a missing version counts as 0.
void open_document(Session& session, const Json& params) {
  const Json* document = object_member(params, "textDocument");
  const Json* uri = document ? string_member(*document, "uri") : nullptr;
  const Json* text = document ? string_member(*document, "text") : nullptr;
  if (!uri || !text) return;
  const Json* version = member(*document, "version", &Json::is_number_integer);
  session.documents[uri->get<std::string>()] = {text->get<std::string>(), version ? version->get<long long>() : 0, {}};
}

// The byte offset of an LSP position object in `text`, or none when it is no position.
std::optional<std::size_t> position_offset(const Session& session, const std::string& text, const Json* position) {
  const Json* line = position ? number_member(*position, "line") : nullptr;
  const Json* character = position ? number_member(*position, "character") : nullptr;
  if (!line || !character) return std::nullopt;
  // offset_of stops at the end of the line or of the text, so a position beyond either still gives
  // a usable offset, as when text is added at the end.
  return offset_of(text, line->get<std::size_t>(), character->get<std::size_t>(), session.encoding);
}

// One content change: the whole text, or a range replaced.
void apply_change(const Session& session, std::string& text, const Json& change) {
  const Json* replacement = string_member(change, "text");
  if (!replacement) return;
  const Json* range = object_member(change, "range");
  if (!range) {
    text = replacement->get<std::string>();
    return;
  }
  // Both offsets are taken before the text is touched, since a replacement would shift the second.
  const auto start = position_offset(session, text, object_member(*range, "start"));
  const auto end = position_offset(session, text, object_member(*range, "end"));
  // A range without two valid positions, or with its end before its start, leaves the text as it
  // was.
  if (!start || !end || *end < *start) return;
  // Equal offsets insert and an empty replacement deletes: taking 1 to 3 out of "0101" leaves
  // "01".
  text.replace(*start, *end - *start, replacement->get<std::string>());
}

void change_document(Session& session, const Json& params) {
  const auto found = session.documents.find(document_uri(params));
  const Json* changes = array_member(params, "contentChanges");
  if (found == session.documents.end() || !changes) return;
  // The order matters: each change's positions count in the text that the change before it left.
  for (const Json& change : *changes) apply_change(session, found->second.text, change);
  const Json* document = object_member(params, "textDocument");
  if (const Json* version = document ? member(*document, "version", &Json::is_number_integer) : nullptr)
    found->second.version = version->get<long long>();
}

// Replaces the whole buffer with the saved text, which also mends any drift from earlier changes.
// The version stays as it was.
void save_document(Session& session, const Json& params) {
  const auto found = session.documents.find(document_uri(params));
  const Json* text = string_member(params, "text");
  if (found != session.documents.end() && text) found->second.text = text->get<std::string>();
}

void handle_notification(Session& session, const std::string& method, const Json& params, std::ostream& out,
                         std::ostream& log) {
  // Dropped silently, since a notification may not be answered, not even with an error.
  if (!session.initialized) return;
  const std::string uri = document_uri(params);
  if (method == "textDocument/didOpen")
    open_document(session, params);
  else if (method == "textDocument/didChange")
    change_document(session, params);
  else if (method == "textDocument/didSave")
    save_document(session, params);
  else if (method == "textDocument/didClose" && session.documents.erase(uri) != 0)
    publish_no_diagnostics(uri, out);
  else
    return;  // anything else, "initialized" and "$/" notifications among them, needs nothing
  // The buffers must be up to date by now. After didClose the URI is already gone from
  // session.documents, so open_buffers no longer offers its text in place of the file.
  publish_diagnostics(session, uri, out, log);
  // What expansions read of its file has changed: the buffer, or the file again once it is closed.
  publish_dependents(session, uri, out, log);
}

// Each path answers exactly once. The checks go from lifecycle to method, so a request outside the
// allowed states never reaches a feature.
void handle_request(Session& session, const Json& id, const std::string& method, const Json& params,
                    std::ostream& out) {
  if (method == "initialize") {
    // A second initialize would change the encoding and the working directory under buffers
    // already open, so it is refused.
    if (session.initialized) return respond_error(out, id, INVALID_REQUEST, "initialize came twice");
    return respond(out, id, initialize(session, params));
  }
  if (!session.initialized) return respond_error(out, id, SERVER_NOT_INITIALIZED, "initialize first");
  if (session.shutting_down) return respond_error(out, id, INVALID_REQUEST, "the server is shutting down");
  if (method == "shutdown") {
    // Only sets the flag: the server reads on until "exit", and serve derives its exit status from
    // this flag.
    session.shutting_down = true;
    return respond(out, id, nullptr);
  }
  if (method == "textDocument/documentSymbol") return respond(out, id, document_symbols(session, params));
  if (method == "textDocument/definition") return respond(out, id, definition(session, params));
  if (method == "textDocument/references") return respond(out, id, references(session, params));
  if (method == "textDocument/hover") return respond(out, id, hover(session, params));
  if (method == "textDocument/inlayHint") return respond(out, id, inlay_hints(session, params));
  if (method == "textDocument/completion") return respond(out, id, completion(session, params));
  respond_error(out, id, METHOD_NOT_FOUND, "unknown method: " + method);
}

// Null and fractional numbers are refused; negative integers pass.
bool is_id(const Json& id) { return id.is_number_integer() || id.is_string(); }

}  // namespace

// Returns false only for "exit", which tells serve to stop; a bad message is answered or ignored
// and the session goes on.
bool handle_message(Session& session, std::string_view body, std::ostream& out, std::ostream& log) {
  // With exceptions turned off, a parse failure comes back as a discarded value, tested next.
  const Json message = Json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    log << "qvrlt-lsp: a message is not JSON\n";
    respond_error(out, nullptr, PARSE_ERROR, "the message is not JSON");
    return true;
  }
  // The message is const, and operator[] on a const object requires the key to exist, so contains
  // must come first.
  const Json* id = message.is_object() && message.contains("id") ? &message["id"] : nullptr;
  // Null also when the message is not an object, so an array, such as a JSON-RPC batch, is
  // answered as no request.
  const Json* method = string_member(message, "method");
  if (!method) {
    // A response to a request of ours (there are none yet) needs no answer; anything else is no request.
    if (!id || !(message.contains("result") || message.contains("error")))
      respond_error(out, id && is_id(*id) ? *id : Json(nullptr), INVALID_REQUEST, "not a request");
    return true;
  }
  const std::string& name = method->get_ref<const std::string&>();
  // Static, so that `params` can refer to it or to the message without a copy and stay valid
  // through the call.
  static const Json NO_PARAMS = Json::object();
  const Json& params = message.contains("params") ? message["params"] : NO_PARAMS;
  // Tested before the lifecycle checks, so "exit" works even before initialize.
  if (name == "exit") return false;
  // Without an id the message is a notification, and an unknown method is then ignored instead of
  // answered.
  if (!id) {
    handle_notification(session, name, params, out, log);
    return true;
  }
  if (!is_id(*id)) {
    respond_error(out, nullptr, INVALID_REQUEST, "the id is neither a number nor a string");
    return true;
  }
  handle_request(session, *id, name, params, out);
  return true;
}

// Handles one frame at a time, so each message sees the state the previous one left. Returns 0
// only when "exit" follows "shutdown", as the protocol asks, and 1 otherwise.
int serve(std::istream& in, std::ostream& out, std::ostream& log) {
  Session session;
  for (;;) {
    Frame frame = read_frame(in);
    switch (frame.kind) {
      // The status is 1 here even after "shutdown", because "exit" never came.
      case FrameKind::end_of_input: log << "qvrlt-lsp: the input ended without exit\n"; return 1;
      // Only logged: no message was read, so there is nothing to answer. `continue` goes to the
      // next frame.
      case FrameKind::malformed_header: log << "qvrlt-lsp: a malformed header was read past\n"; continue;
      case FrameKind::too_large:
        log << "qvrlt-lsp: a message over " << (MAX_MESSAGE_SIZE >> 20) << " MiB was read past\n";
        // The id is null because the body was never parsed.
        respond_error(out, nullptr, INVALID_REQUEST, "the message is too large");
        continue;
      // Leaves only the switch, so the message is handled below.
      case FrameKind::message: break;
    }
    if (!handle_message(session, frame.body, out, log)) return session.shutting_down ? 0 : 1;
  }
}
