// qvrlt-lsp's paths: file URIs, their percent escapes, and paths taken from the working directory.
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/escape.h"
#include "lsp/lsp.h"

namespace {

constexpr std::string_view FILE_SCHEME = "file://";
// Files larger than this are not read for their constructs or the columns of a place in them.
constexpr std::uintmax_t LARGEST_READ_FILE = std::uintmax_t{64} << 20;
// A workspace with more .qvrl files than this, or more entries to walk, is searched as far as this: a
// home directory opened as the workspace must not stall every request.
constexpr std::size_t MOST_WORKSPACE_FILES = 10000;
constexpr std::size_t MOST_WALKED_ENTRIES = 200000;

int hex_value(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (!std::isxdigit(byte)) return -1;
  return std::isdigit(byte) ? byte - '0' : std::tolower(byte) - 'a' + 10;
}

}  // namespace

std::string uri_path(std::string_view uri) {
  if (!uri.starts_with(FILE_SCHEME)) return {};
  uri.remove_prefix(FILE_SCHEME.size());
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    const int high = uri[i] == '%' && i + 2 < uri.size() ? hex_value(uri[i + 1]) : -1;
    const int low = high >= 0 ? hex_value(uri[i + 2]) : -1;
    if (low < 0) {
      path += uri[i];
      continue;
    }
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

// Only unreserved characters and "/" stand as they are, as clients write file URIs.
std::string path_uri(std::string_view path) { return std::string(FILE_SCHEME) + percent_encoded(path, "/"); }

std::string path_from(const std::string& directory, const std::string& path) {
  if (directory.empty() || path.starts_with('/')) return path;
  return directory + (directory.ends_with('/') ? "" : "/") + path;
}

// Paths are qvrlt's, from the working directory, or the server's own when none was given.
std::string session_path(const Session& session, const std::string& path) {
  std::error_code failed;
  const std::string directory =
      session.working_directory.empty() ? std::filesystem::current_path(failed).string() : session.working_directory;
  return path_from(directory, path);
}

std::string path_as_named(const Session& session, const std::string& path) {
  const std::string from = session_path(session, "");  // the directory and a "/"
  return !from.empty() && path.starts_with(from) && path.size() > from.size() ? path.substr(from.size()) : path;
}

// The text a place in a definition file counts in: its open buffer, else the file when it is a regular one.
std::string file_text(const Session& session, const std::string& path) {
  for (const auto& [uri, document] : session.documents)
    if (uri_path(uri) == path) return document.text;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uintmax_t>(info.st_size) > LARGEST_READ_FILE)
    return {};
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string same_file_key(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, failed);
  return failed ? path : resolved.string();
}

OpenBuffers open_buffers(const Session& session, const std::string& except_uri) {
  OpenBuffers buffers;
  for (const auto& [uri, document] : session.documents)
    if (const std::string path = uri_path(uri); uri != except_uri && !path.empty())
      buffers.emplace_back(path, document.text);
  return buffers;
}

std::vector<std::string> workspace_files(const Session& session) {
  std::vector<std::string> found;
  if (session.working_directory.empty()) return found;
  std::error_code failed;
  const auto options = std::filesystem::directory_options::skip_permission_denied;
  std::size_t walked = 0;
  for (auto walk = std::filesystem::recursive_directory_iterator(session.working_directory, options, failed);
       !failed && walk != std::filesystem::recursive_directory_iterator() && found.size() < MOST_WORKSPACE_FILES &&
       ++walked <= MOST_WALKED_ENTRIES;
       walk.increment(failed)) {
    const std::filesystem::path& path = walk->path();
    if (path.extension() == ".qvrl" && walk->is_regular_file(failed)) found.push_back(path.string());
  }
  return found;
}
