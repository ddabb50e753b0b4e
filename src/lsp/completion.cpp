// qvrlt-lsp's completion: after a "*" the expansions of the definitions it can find, after its "@" the files.
#include "lsp/lsp.h"
#include "notation.h"

namespace {

// Lists longer than this are cut, marked incomplete.
constexpr std::size_t MOST_ITEMS = 5000;
constexpr int ITEM_REFERENCE = 18;
constexpr int ITEM_FILE = 17;

// The path as an expansion writes it: from the working directory.
std::string written_path(const Session& session, const std::string& path) {
  const std::string& directory = session.working_directory;
  if (directory.empty() || !path.starts_with(directory)) return path;
  const std::size_t rest = directory.size() + (directory.ends_with('/') ? 0 : 1);
  return rest <= path.size() && (directory.ends_with('/') || path[directory.size()] == '/') ? path.substr(rest) : path;
}

// Every file with definitions: the open buffers, then the workspace's files not open.
std::vector<std::pair<std::string, std::string>> files_and_texts(const Session& session) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& [uri, document] : session.documents)
    if (const std::string path = uri_path(uri); !path.empty()) files.emplace_back(path, document.text);
  for (const std::string& path : workspace_files(session)) {
    bool open = false;
    for (const auto& [known, text] : files) open = open || same_file_key(known) == same_file_key(path);
    if (!open) files.emplace_back(path, file_text(session, path));
  }
  return files;
}

Json item(std::string label, int kind, std::string detail) {
  return {{"label", std::move(label)}, {"kind", kind}, {"detail", std::move(detail)}};
}

// The mark the word being typed follows: the "*" or "@" nearest before the cursor on its line, if any.
char mark_before(std::string_view text, std::size_t at) {
  for (std::size_t i = at; i > 0; --i) {
    const char c = text[i - 1];
    if (c == EXPANSION_MARK || c == LOCATION_MARK) return c;
    if (c == LINE_FEED || is_blank(static_cast<unsigned char>(c))) return 0;
  }
  return 0;
}

}  // namespace

Json completion(const Session& session, const Json& params) {
  const Target target = target_of(session, params);
  Json items = Json::array();
  if (target.document == nullptr) return items;
  const std::string& text = target.document->text;
  const Json& position = position_of(params);
  const auto line = position.find("line");
  const auto character = position.find("character");
  if (line == position.end() || character == position.end() || !line->is_number_unsigned() ||
      !character->is_number_unsigned())
    return items;
  const char mark =
      mark_before(text, offset_of(text, line->get<std::size_t>(), character->get<std::size_t>(), session.encoding));
  if (mark == 0) return items;
  const std::string here = same_file_key(target.path);
  bool cut = false;
  for (const auto& [path, file] : files_and_texts(session)) {
    const std::string written = same_file_key(path) == here ? std::string() : written_path(session, path);
    if (mark == LOCATION_MARK) {
      if (!written.empty()) items.push_back(item(written + EXPANSION_MARK, ITEM_FILE, path));
      continue;
    }
    for (const Construct& construct : constructs_of(file)) {
      if (construct.kind != ConstructKind::definition) continue;
      if (items.size() == MOST_ITEMS) {
        cut = true;
        break;
      }
      items.push_back(item(construct.name + LOCATION_MARK + written + EXPANSION_MARK, ITEM_REFERENCE,
                           path + ":" + std::to_string(construct.first.line)));
    }
  }
  return {{"isIncomplete", cut}, {"items", items}};
}
