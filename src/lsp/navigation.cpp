// qvrlt-lsp's navigation: the definitions of a buffer, the definition an expansion reads, and the
// expansions that read a definition, across the open buffers and the workspace's files.
#include <unordered_set>

#include "lsp/lsp.h"

namespace {

// Answers the symbol, definition and reference requests straight from the current texts: each
// request parses what it needs with constructs_of and keeps nothing in the session. target_of
// finds the open buffer, and construct_at turns the client's position into the construct under it.
// From there an expansion's path decides which file is meant, and references matches files through
// same_file_key rather than by spelling. When the buffer is not open, definition answers null and
// the other two an empty array.
constexpr int SYMBOL_CONSTANT = 14;

// Equality counts, so construct_at accepts a cursor on the first or the last character of a
// construct.
bool before_or_at(const TextPlace& a, const TextPlace& b) {
  return a.line < b.line || (a.line == b.line && a.column <= b.column);
}

// The file an expansion of the file `path` reads.
std::string file_read_by(const Session& session, const std::string& path, const Construct& expansion) {
  // A named path is resolved from the session's working directory, not from the directory of
  // `path`.
  return expansion.path.empty() ? path : session_path(session, expansion.path);
}

// Translation takes the first definition of a name.
const Construct* definition_named(const std::vector<Construct>& constructs, const std::string& name) {
  // The result points into `constructs`, so it must not outlive that vector.
  for (const Construct& construct : constructs)
    if (construct.kind == ConstructKind::definition && construct.name == name) return &construct;
  return nullptr;
}

// `text` has to be the text of the file `uri` names, since the byte columns are converted to the
// client's encoding by reading its lines.
Json location(const std::string& uri, std::string_view text, const Construct& construct, PositionEncoding encoding) {
  return {{"uri", uri}, {"range", lsp_range(text, construct.first, construct.last, encoding)}};
}

// A file searched for references: its URI, path and text.
struct Searched {
  std::string uri;
  std::string path;
  std::string text;
};
std::vector<Searched> searched_files(const Session& session) {
  std::vector<Searched> files;
  // Keys of the open buffers: a workspace file that is also open is skipped below, so its unsaved
  // text is searched and its matches are not reported twice.
  std::unordered_set<std::string> open;
  for (const auto& [uri, document] : session.documents) {
    const std::string path = uri_path(uri);
    files.push_back({uri, path, document.text});
    open.insert(same_file_key(path));
  }
  for (const std::string& path : workspace_files(session))
    if (!open.contains(same_file_key(path))) files.push_back({path_uri(path), path, file_text(session, path)});
  return files;
}

bool asks_declaration(const Json& params) {
  const auto context = params.find("context");
  if (context == params.end() || !context->is_object()) return false;
  const auto asked = context->find("includeDeclaration");
  return asked != context->end() && asked->is_boolean() && asked->get<bool>();
}

}  // namespace

// `document` stays null on every early return and for a buffer that is not open; callers test it
// before going on.
Target target_of(const Session& session, const Json& params) {
  Target target;
  const auto document = params.find("textDocument");
  if (document == params.end() || !document->is_object()) return target;
  const auto uri = document->find("uri");
  if (uri == document->end() || !uri->is_string()) return target;
  target.uri = uri->get<std::string>();
  target.path = uri_path(target.uri);
  const auto open = session.documents.find(target.uri);
  // Points into the session's map, so it holds only while that entry stays.
  if (open != session.documents.end()) target.document = &open->second;
  return target;
}

const Json& position_of(const Json& params) {
  // Static because a reference to it is returned; otherwise the reference leads into `params`,
  // which must outlive its use.
  static const Json NONE = Json::object();
  const auto found = params.find("position");
  return found != params.end() && found->is_object() ? *found : NONE;
}

const Construct* construct_at(const std::vector<Construct>& constructs, std::string_view text, const Json& position,
                              PositionEncoding encoding) {
  const auto line = position.find("line");
  const auto character = position.find("character");
  // Negative or fractional numbers are refused here, before the conversion to size_t.
  if (line == position.end() || character == position.end() || !line->is_number_unsigned() ||
      !character->is_number_unsigned())
    return nullptr;
  const std::size_t row = line->get<std::size_t>();
  const std::size_t byte =
      byte_of_column(line_of(text, static_cast<std::int64_t>(row) + 1), character->get<std::size_t>(), encoding);
  const TextPlace at{static_cast<std::int32_t>(row + 1), static_cast<std::int32_t>(byte + 1)};
  for (const Construct& construct : constructs)
    if (before_or_at(construct.first, at) && before_or_at(at, construct.last)) return &construct;
  return nullptr;
}

Json document_symbols(const Session& session, const Json& params) {
  const Target target = target_of(session, params);
  Json symbols = Json::array();
  if (target.document == nullptr) return symbols;
  const std::string& text = target.document->text;
  for (const Construct& construct : constructs_of(text)) {
    if (construct.kind != ConstructKind::definition) continue;
    const Json range = lsp_range(text, construct.first, construct.last, session.encoding);
    // LSP does not allow an empty symbol name, so a nameless definition gets a placeholder.
    symbols.push_back({{"name", construct.name.empty() ? "(empty)" : construct.name},
                       {"kind", SYMBOL_CONSTANT},
                       {"range", range},
                       {"selectionRange", range}});
  }
  return symbols;
}

std::optional<FoundDefinition> find_definition(const Session& session, const std::string& uri, const std::string& text,
                                               const std::vector<Construct>& constructs, const Construct& expansion) {
  const bool here = expansion.path.empty();
  const std::string path = file_read_by(session, uri_path(uri), expansion);
  FoundDefinition found{here ? uri : path_uri(path), here ? text : file_text(session, path), {}};
  // An expansion without a path reuses the constructs already parsed from the buffer; another file
  // is parsed here.
  const std::vector<Construct> defined = here ? constructs : constructs_of(found.text);
  const Construct* definition = definition_named(defined, expansion.name);
  if (definition == nullptr) return std::nullopt;
  // Copied because `definition` points into the local `defined`.
  found.construct = *definition;
  return found;
}

Json definition(const Session& session, const Json& params) {
  const Target target = target_of(session, params);
  if (target.document == nullptr) return nullptr;
  const std::vector<Construct> constructs = constructs_of(target.document->text);
  const Construct* expansion = construct_at(constructs, target.document->text, position_of(params), session.encoding);
  if (expansion == nullptr || expansion->kind != ConstructKind::expansion) return nullptr;
  const auto found = find_definition(session, target.uri, target.document->text, constructs, *expansion);
  if (!found) return nullptr;
  return location(found->uri, found->text, found->construct, session.encoding);
}

Json references(const Session& session, const Json& params) {
  const Target target = target_of(session, params);
  Json found = Json::array();
  if (target.document == nullptr) return found;
  const std::vector<Construct> here = constructs_of(target.document->text);
  const Construct* at = construct_at(here, target.document->text, position_of(params), session.encoding);
  if (at == nullptr) return found;
  const std::string name = at->name;
  // The search is the same from a definition or an expansion: both reduce to a name and the key of
  // the defining file.
  const std::string defining =
      same_file_key(at->kind == ConstructKind::definition ? target.path : file_read_by(session, target.path, *at));
  const bool with_declaration = asks_declaration(params);
  for (const Searched& file : searched_files(session)) {
    const std::vector<Construct> constructs = constructs_of(file.text);
    const bool is_defining = same_file_key(file.path) == defining;
    // The defining file gives at most one declaration, the first of that name, and none when it is
    // neither open nor in the workspace.
    if (with_declaration && is_defining)
      if (const Construct* declared = definition_named(constructs, name))
        found.push_back(location(file.uri, file.text, *declared, session.encoding));
    for (const Construct& construct : constructs)
      if (construct.kind == ConstructKind::expansion && construct.name == name &&
          (construct.path.empty() ? is_defining
                                  : same_file_key(file_read_by(session, file.path, construct)) == defining))
        found.push_back(location(file.uri, file.text, construct, session.encoding));
  }
  return found;
}
