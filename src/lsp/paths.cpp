// qvrlt-lsp's paths: file URIs, their percent escapes, and paths taken from the working directory.
#include <cctype>

#include "lsp/lsp.h"

namespace {

constexpr std::string_view FILE_SCHEME = "file://";
constexpr std::string_view HEX = "0123456789ABCDEF";

int hex_value(char c) {
  const auto at = HEX.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// What a path may hold unescaped in a URI; clients escape the rest, and so does this.
bool plain_in_uri(unsigned char c) {
  return std::isalnum(c) || std::string_view("-._~/").find(c) != std::string_view::npos;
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

std::string path_uri(std::string_view path) {
  std::string uri(FILE_SCHEME);
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (plain_in_uri(byte)) {
      uri += c;
      continue;
    }
    uri += '%';
    uri += HEX[byte >> 4];
    uri += HEX[byte & 0xF];
  }
  return uri;
}

std::string path_from(const std::string& directory, const std::string& path) {
  if (directory.empty() || path.starts_with('/')) return path;
  return directory + (directory.ends_with('/') ? "" : "/") + path;
}
