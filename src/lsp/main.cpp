// Entry point of qvrlt-lsp: the language server for Quorvel sources, on standard input and output.
#include <csignal>
#include <cstring>
#include <iostream>

#include "lsp/lsp.h"

namespace {

constexpr int STATUS_USAGE = 2;

constexpr const char* USAGE =
    "Usage: qvrlt-lsp [--stdio]\n"
    "The language server for Quorvel sources: LSP 3.17 over standard input and output, for an editor to\n"
    "start. It keeps the open buffers; it ends with status 0 on exit after shutdown, else 1.\n"
    "\n"
    "  --stdio      standard input and output, the only transport (the default)\n"
    "  -h, --help   this help\n"
    "  --version    the version\n";

int read_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stdio") == 0) continue;
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::cout << USAGE;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "qvrlt-lsp " << QVRLT_VERSION << '\n';
    } else {
      std::cerr << "qvrlt-lsp: unknown option: " << argv[i] << "\nTry 'qvrlt-lsp --help' for more information.\n";
      return STATUS_USAGE;
    }
    std::cout.flush();
    return std::cout ? 0 : STATUS_USAGE;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = read_options(argc, argv); status >= 0) return status;
  // A client that goes away makes writes fail; the end of its input then ends the server.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  return serve(std::cin, std::cout, std::cerr);
}
