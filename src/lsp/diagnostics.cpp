// qvrlt-lsp's diagnostics: the translator's errors and warnings of a buffer, placed in the negotiated encoding.
#include "lsp/lsp.h"

namespace {

// Members of the child's answer, read without throwing whatever it holds.
std::int64_t number_of(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}
std::string text_of(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}
const Json& object_of(const Json& object, const char* key) {
  static const Json NONE = Json::object();
  const auto found = object.find(key);
  return found != object.end() && found->is_object() ? *found : NONE;
}

// The translator's place (line and column from 1, the column in bytes) as a range over its character.
Json range_at(std::string_view text, const Json& place, PositionEncoding encoding) {
  const std::int64_t line = number_of(place, "line");
  const std::int64_t column = number_of(place, "column");
  const Place at{static_cast<std::int32_t>(line), static_cast<std::int32_t>(column)};
  return lsp_range(text, at, at, encoding);
}

// The notes of an error as related information, each at its place: in the buffer, or in the file it names.
Json with_notes(const Session& session, const std::string& uri, const Document& document, const Json& found,
                Json diagnostic) {
  const auto notes = found.find("notes");
  if (notes == found.end() || !notes->is_array()) return diagnostic;
  Json& related = diagnostic["relatedInformation"];
  if (!related.is_array()) related = Json::array();
  for (const Json& note : *notes) {
    const Json& place = object_of(note, "place");
    const std::string file = text_of(place, "file");
    const std::string path = file.empty() ? std::string() : session_path(session, file);
    const Json range = range_at(file.empty() ? document.text : file_text(session, path), place, session.encoding);
    related.push_back({{"location", {{"uri", file.empty() ? uri : path_uri(path)}, {"range", range}}},
                       {"message", text_of(note, "message")}});
  }
  return diagnostic;
}

// An error in a definition of the buffer's own stands where it is, the expansion that read it the related place.
Json in_own_definition(const Session& session, const std::string& uri, const Document& document, Json diagnostic,
                       const Json& place, const Json& expansion) {
  diagnostic["range"] = range_at(document.text, place, session.encoding);
  const Json location = {{"uri", uri}, {"range", range_at(document.text, expansion, session.encoding)}};
  diagnostic["relatedInformation"] =
      Json::array({{{"location", location}, {"message", "in the expansion " + text_of(expansion, "text") + " here"}}});
  return diagnostic;
}

// An error in a definition file stands at the expansion that read it; where in that file is the related place.
Json lsp_diagnostic(const Session& session, const std::string& uri, const Document& document, const Json& found) {
  const Json& place = object_of(found, "place");
  const Json& expansion = object_of(found, "expansion");
  const std::string file = text_of(place, "file");
  const std::string message = text_of(found, "message");
  const std::int64_t severity = number_of(found, "severity");
  Json diagnostic = {
      {"severity", severity == LSP_WARNING ? LSP_WARNING : LSP_ERROR}, {"source", "qvrlt"}, {"message", message}};
  if (const std::int64_t code = number_of(found, "code"); code != 0) diagnostic["code"] = code;
  if (expansion.empty()) {
    diagnostic["range"] = range_at(document.text, place, session.encoding);
    return diagnostic;
  }
  if (file.empty()) return in_own_definition(session, uri, document, std::move(diagnostic), place, expansion);
  diagnostic["range"] = range_at(document.text, expansion, session.encoding);
  const std::string path = session_path(session, file);
  const Json location = {{"uri", path_uri(path)},
                         {"range", range_at(file_text(session, path), place, session.encoding)}};
  diagnostic["relatedInformation"] = Json::array(
      {{{"location", location}, {"message", "in the expansion " + text_of(expansion, "text") + ": " + message}}});
  return diagnostic;
}

void write_diagnostics(const std::string& uri, const Json& diagnostics, std::ostream& out,
                       std::optional<long long> version = std::nullopt) {
  Json params = {{"uri", uri}, {"diagnostics", diagnostics}};
  if (version) params["version"] = *version;
  write_frame(out, {{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", params}});
}

}  // namespace

Json lsp_diagnostics(const Session& session, const std::string& uri, const Document& document,
                     const Json& translation) {
  Json diagnostics = Json::array();
  const auto found = translation.find("diagnostics");
  if (found == translation.end() || !found->is_array()) return diagnostics;
  for (const Json& each : *found)
    if (each.is_object())
      diagnostics.push_back(with_notes(session, uri, document, each, lsp_diagnostic(session, uri, document, each)));
  return diagnostics;
}

void publish_diagnostics(const Session& session, const std::string& uri, std::ostream& out, std::ostream& log) {
  const auto found = session.documents.find(uri);
  if (found == session.documents.end()) return;
  const Document& document = found->second;
  const std::string path = uri_path(uri);
  const auto translation = translate_buffer(document.text, path.empty() ? uri : path_as_named(session, path),
                                            session.working_directory, TRANSLATION_LIMIT);
  if (!translation) {
    log << "qvrlt-lsp: the translation of " << uri << " ran out of time or failed; its diagnostics are kept\n";
    return;
  }
  write_diagnostics(uri, lsp_diagnostics(session, uri, document, translation->found), out, document.version);
}

void publish_no_diagnostics(const std::string& uri, std::ostream& out) { write_diagnostics(uri, Json::array(), out); }

void publish_dependents(const Session& session, const std::string& uri, std::ostream& out, std::ostream& log) {
  const std::string saved = same_file_key(uri_path(uri));
  for (const auto& [other, document] : session.documents) {
    if (other == uri) continue;
    for (const Construct& construct : constructs_of(document.text))
      if (construct.kind == ConstructKind::expansion && !construct.path.empty() &&
          same_file_key(session_path(session, construct.path)) == saved) {
        publish_diagnostics(session, other, out, log);
        break;
      }
  }
}
