// The warnings about a whole file read, which qvrlt-check and qvrlt-lsp give alike: what the label search
// never reaches, line ends from other systems, characters a definition file holds where translation would
// reject them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class Severity { error, warning, note };

// A place in a file; line 0 when the message names no position.
struct Place {
  std::string file;
  std::int32_t line = 0;
  std::int32_t column = 0;
};

struct Diagnostic {
  Severity severity;
  Place place;
  std::string message;
  std::int32_t code = 0;       // of an error from the translator
  std::string_view rule = {};  // of a warning: the id of what it warns of
};

struct Finding {
  Diagnostic warning;
  std::vector<Diagnostic> notes;
};
// What the label search and translation would meet in a text read, named `shown`: definitions the search
// never reaches, carriage returns or a byte order mark, and, in a definition file, characters that
// translation rejects outside definitions and comments.
std::vector<Finding> file_findings(std::string_view text, const std::string& shown, bool definition_file);
// The findings of every file the label search read, each once however many names reach it: the definition
// files, and the source, read under `source`, when its own definitions were searched (`source_searched`, or a
// definition file that is the source). The source's other text is translated, whose errors say the rest.
std::vector<Finding> findings_of_files_read(const std::string& source, const std::string& source_shown,
                                            bool source_searched, const std::vector<std::string>& definition_files);
