// qvrlt-check --listing: each source line after the output offset and the bytes it completes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qvrlt.h"

// A source line that packed bits: the output bytes [first, end) it completes, and the bits pending at its end.
struct ListedLine {
  std::int32_t line;
  std::uint64_t first;
  std::uint64_t end;
  unsigned pending;
};

// What the listing of one FILE gathers while it is translated.
struct Listing {
  TranslationEvents passed_on;  // the checker's own events, told as well
  std::string text;             // the source as the translation read it
  std::vector<unsigned char> bytes;
  std::vector<ListedLine> lines;  // in source order
  std::uint64_t bits = 0;
  // An expansion's bits belong to the line of its closing "*", known once it is left.
  bool in_expansion = false;
  std::uint64_t bytes_before_expansion = 0;
  std::uint64_t bits_before_expansion = 0;
};

// The events of a listed translation: `passed_on`'s, with the listing's own, the listing as context.
TranslationEvents listing_events(Listing& listing, const TranslationEvents& passed_on);
// Keeps a copy of the source as it is read, so that one read only once can be listed too.
void copy_source(Listing& listing, InStream& source);
// The rows of the listing, each ending with a line feed.
std::string listing_text(const Listing& listing);
// With several FILEs, each listing follows a `==> FILE <==` header, an empty line between two.
void print_listing_header(std::string_view file, bool first);
