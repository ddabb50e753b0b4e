// qvrlt-lsp's diagnostics: the translator's errors and warnings of a buffer, placed in the negotiated encoding.
#include <algorithm>
#include <filesystem>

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
  const TextPlace at{static_cast<std::int32_t>(line), static_cast<std::int32_t>(column)};
  return lsp_range(text, at, at, encoding);
}

// Where a place of the translation stands: in the buffer `uri`, or in the file it names.
Json location_of(const Session& session, const std::string& uri, const Document& document, const Json& place) {
  const std::string file = text_of(place, "file");
  if (file.empty()) return {{"uri", uri}, {"range", range_at(document.text, place, session.encoding)}};
  // "./defs.qvrl" names the buffer of defs.qvrl, whose text the place counts in.
  const std::string path = std::filesystem::path(session_path(session, file)).lexically_normal().string();
  return {{"uri", path_uri(path)}, {"range", range_at(file_text(session, path), place, session.encoding)}};
}

// An error in a definition file stands at the expansion that read it; where in that file is the first related
// place, and the notes follow.
Json lsp_diagnostic(const Session& session, const std::string& uri, const Document& document, const Json& found) {
  const Json& place = object_of(found, "place");
  const Json& expansion = object_of(found, "expansion");
  const std::string message = text_of(found, "message");
  const std::int64_t severity = number_of(found, "severity");
  Json diagnostic = {
      {"severity", severity == LSP_WARNING ? LSP_WARNING : LSP_ERROR}, {"source", "qvrlt"}, {"message", message}};
  if (const std::int64_t code = number_of(found, "code"); code != 0) diagnostic["code"] = code;
  Json related = Json::array();
  if (expansion.empty()) {
    diagnostic["range"] = range_at(document.text, place, session.encoding);
  } else if (text_of(place, "file").empty()) {
    // In a definition of the buffer's own it stands where it is, the expansion that read it related.
    diagnostic["range"] = range_at(document.text, place, session.encoding);
    related.push_back({{"location", location_of(session, uri, document, expansion)},
                       {"message", "in the expansion " + text_of(expansion, "text") + " here"}});
  } else {
    diagnostic["range"] = range_at(document.text, expansion, session.encoding);
    related.push_back({{"location", location_of(session, uri, document, place)},
                       {"message", "in the expansion " + text_of(expansion, "text") + ": " + message}});
  }
  const auto notes = found.find("notes");
  if (notes != found.end() && notes->is_array())
    for (const Json& note : *notes)
      if (note.is_object())
        related.push_back({{"location", location_of(session, uri, document, object_of(note, "place"))},
                           {"message", text_of(note, "message")}});
  if (!related.empty()) diagnostic["relatedInformation"] = std::move(related);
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
    if (each.is_object()) diagnostics.push_back(lsp_diagnostic(session, uri, document, each));
  return diagnostics;
}

// The definition files a translation read, each as same_file_key names it.
std::vector<std::string> definition_files_of(const Session& session, const Json& found) {
  std::vector<std::string> files;
  const auto listed = found.find("definition_files");
  if (listed == found.end() || !listed->is_array()) return files;
  for (const Json& path : *listed)
    if (path.is_string()) files.push_back(same_file_key(session_path(session, path.get<std::string>())));
  return files;
}

void publish_diagnostics(Session& session, const std::string& uri, std::ostream& out, std::ostream& log) {
  const auto found = session.documents.find(uri);
  if (found == session.documents.end()) return;
  Document& document = found->second;
  const std::string path = uri_path(uri);
  const auto translation = translate_buffer(document.text, path.empty() ? uri : path_as_named(session, path),
                                            session.working_directory, TRANSLATION_LIMIT, open_buffers(session, uri));
  if (!translation) {
    log << "qvrlt-lsp: the translation of " << uri << " ran out of time or failed; its diagnostics are kept\n";
    return;
  }
  if (const auto complete = translation->found.find("complete");
      complete != translation->found.end() && *complete == false)
    log << "qvrlt-lsp: the rounds over " << uri << " ran out of time; what the first found is published\n";
  document.definition_files = definition_files_of(session, translation->found);
  write_diagnostics(uri, lsp_diagnostics(session, uri, document, translation->found), out, document.version);
}

void publish_no_diagnostics(const std::string& uri, std::ostream& out) { write_diagnostics(uri, Json::array(), out); }

void publish_dependents(Session& session, const std::string& uri, std::ostream& out, std::ostream& log) {
  const std::string changed = same_file_key(uri_path(uri));
  if (changed.empty()) return;
  std::vector<std::string> dependents;
  for (const auto& [other, document] : session.documents)
    if (other != uri && std::find(document.definition_files.begin(), document.definition_files.end(), changed) !=
                            document.definition_files.end())
      dependents.push_back(other);
  for (const std::string& other : dependents) publish_diagnostics(session, other, out, log);
}
