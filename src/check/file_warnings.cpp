// The source of qvrlt-check --all-definitions: one expansion of each definition the search reaches.
#include <unordered_map>

#include "check.h"
#include "io/files.h"
#include "labels/constructs.h"

std::string expansions_of_every_definition(const std::string& source,
                                           const std::vector<std::string>& definition_files) {
  std::string expansions;
  std::vector<struct stat> seen;
  // The source is named by an empty path, which is how an expansion names it whatever its name.
  const auto expand_each = [&expansions, &seen, &source](const std::string& path) {
    struct stat info {};
    if (stat_file(path.empty() ? source : path, info)) {
      for (const struct stat& other : seen)
        if (same_file(info, other)) return;
      seen.push_back(info);
    }
    InStream file;
    if (!open_in_stream(file, path.empty() ? source : path, INPUT_BUFFER_SIZE)) return;
    std::unordered_map<std::string, bool> met;
    // An identifier holding "@" or "*" cannot be named by an expansion; only the first of each is reached.
    visit_definitions(file, [&](const std::string& identifier, const SavedPosition&) {
      constexpr char UNNAMEABLE[] = {EXPANSION_MARK, LOCATION_MARK, '\0'};
      if (identifier.size() > IDENTIFIER_LIMIT || identifier.find_first_of(UNNAMEABLE) != std::string::npos ||
          !met.try_emplace(identifier, true).second)
        return;
      expansions += EXPANSION_MARK;
      expansions += identifier;
      expansions += LOCATION_MARK;
      expansions += path;
      expansions += EXPANSION_MARK;
    });
    close_in_stream(file);
  };
  if (source != "-") expand_each({});
  for (const std::string& path : definition_files) expand_each(path);
  return expansions;
}
