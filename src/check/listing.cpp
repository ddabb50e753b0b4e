// qvrlt-check --listing: the translation's bit and byte events gathered by source line, then each line of
// the source printed after the offset and the bytes it completes, as an assembler's listing shows them.
#include "listing.h"

#include <algorithm>
#include <charconv>

#include "io/standard_output.h"

namespace {

// A line completing more bytes goes on with rows of its own, each after the offset of its first byte.
constexpr std::uint64_t BYTES_IN_A_ROW = 8;
constexpr std::size_t OFFSET_WIDTH = 8;
constexpr std::string_view GAP = "  ";
constexpr std::string_view NO_BITS = "       ";  // as wide as "+7 bits"
constexpr std::string_view HEX_DIGITS = "0123456789abcdef";

Listing& listing_of(void* context) { return *static_cast<Listing*>(context); }

// An event of the checker, told as it would be without the listing.
template <auto event, typename Result, typename... Details>
Result pass_on(void* context, Details... details) {
  const TranslationEvents& events = listing_of(context).passed_on;
  return (events.*event)(events.context, details...);
}

template <auto event>
void pass_on_if_asked(TranslationEvents& listed, const TranslationEvents& passed_on) {
  if (passed_on.*event != nullptr) listed.*event = pass_on<event>;
}

// The record of a source line, opened by the first of its bits, bytes or expansions.
ListedLine& line_of(Listing& listing, std::int32_t line, std::uint64_t first) {
  std::vector<ListedLine>& lines = listing.lines;
  if (lines.empty() || lines.back().line != line) lines.push_back({line, first, first, 0});
  return lines.back();
}

void note_byte(void* context, unsigned char byte, const SavedPosition&, const SavedPosition& last) {
  Listing& listing = listing_of(context);
  listing.bytes.push_back(byte);
  if (!listing.in_expansion) line_of(listing, last.line, listing.bytes.size() - 1).end = listing.bytes.size();
}

void note_bit(void* context, const SavedPosition& at) {
  Listing& listing = listing_of(context);
  ++listing.bits;
  if (!listing.in_expansion) line_of(listing, at.line, listing.bytes.size()).pending = listing.bits % 8;
}

void enter_expansion(void* context, const Expansion& expansion) {
  Listing& listing = listing_of(context);
  listing.in_expansion = true;
  listing.bytes_before_expansion = listing.bytes.size();
  listing.bits_before_expansion = listing.bits;
  const TranslationEvents& passed_on = listing.passed_on;
  if (passed_on.expansion_entered != nullptr) passed_on.expansion_entered(passed_on.context, expansion);
}

void leave_expansion(void* context, const Expansion& expansion, const SavedPosition& closing) {
  Listing& listing = listing_of(context);
  listing.in_expansion = false;
  if (listing.bits != listing.bits_before_expansion) {
    ListedLine& listed = line_of(listing, closing.line, listing.bytes_before_expansion);
    listed.end = listing.bytes.size();
    listed.pending = listing.bits % 8;
  }
  const TranslationEvents& passed_on = listing.passed_on;
  if (passed_on.expansion_left != nullptr) passed_on.expansion_left(passed_on.context, expansion, closing);
}

// ---- Rows --------------------------------------------------------------------

std::string offset_shown(std::uint64_t offset) {
  char digits[16];
  const std::size_t length = static_cast<std::size_t>(std::to_chars(digits, digits + 16, offset, 16).ptr - digits);
  std::string shown(length < OFFSET_WIDTH ? OFFSET_WIDTH - length : 0, '0');
  return shown.append(digits, length);
}

std::string bytes_shown(const std::vector<unsigned char>& bytes, std::uint64_t first, std::uint64_t end) {
  std::string shown;
  for (std::uint64_t i = first; i < end; ++i) {
    if (i != first) shown += ' ';
    shown += HEX_DIGITS[bytes[i] >> 4];
    shown += HEX_DIGITS[bytes[i] & 0xF];
  }
  return shown;
}

std::string bits_shown(unsigned pending) {
  if (pending == 0) return std::string(NO_BITS);
  std::string shown(1, '+');
  return shown.append(std::to_string(pending)).append(pending == 1 ? " bit " : " bits");
}

// The bytes column is as wide as the most bytes a line completes, up to a row's worth.
std::size_t bytes_width(const Listing& listing) {
  std::uint64_t most = 0;
  for (const ListedLine& listed : listing.lines) most = std::max(most, listed.end - listed.first);
  most = std::min(most, BYTES_IN_A_ROW);
  return most == 0 ? 0 : static_cast<std::size_t>(3 * most - 1);
}

// A source line's row, then a row for each further run of its bytes; a row with no text after it
// ends without blanks.
void add_rows(std::string& out, const Listing& listing, const ListedLine& listed, std::size_t width,
              std::string_view source) {
  std::uint64_t row_end = std::min(listed.end, listed.first + BYTES_IN_A_ROW);
  std::string row = listed.first < listed.end ? offset_shown(listed.first) : std::string(OFFSET_WIDTH, ' ');
  std::string bytes = bytes_shown(listing.bytes, listed.first, row_end);
  bytes.resize(std::max(width, bytes.size()), ' ');
  row.append(GAP).append(bytes).append(GAP).append(bits_shown(listed.pending)).append(GAP).append(source);
  if (source.empty()) row.erase(row.find_last_not_of(' ') + 1);
  out.append(row) += '\n';
  for (std::uint64_t first = row_end; first < listed.end; first = row_end) {
    row_end = std::min(listed.end, first + BYTES_IN_A_ROW);
    out.append(offset_shown(first)).append(GAP).append(bytes_shown(listing.bytes, first, row_end)) += '\n';
  }
}

}  // namespace

TranslationEvents listing_events(Listing& listing, const TranslationEvents& passed_on) {
  listing.passed_on = passed_on;
  TranslationEvents listed{.context = &listing,
                           .expansion_entered = enter_expansion,
                           .expansion_left = leave_expansion,
                           .byte_written = note_byte,
                           .bit_packed = note_bit};
  pass_on_if_asked<&TranslationEvents::error>(listed, passed_on);
  pass_on_if_asked<&TranslationEvents::comment_left_open>(listed, passed_on);
  pass_on_if_asked<&TranslationEvents::definition_skipped>(listed, passed_on);
  pass_on_if_asked<&TranslationEvents::character_rejected>(listed, passed_on);
  return listed;
}

void copy_source(Listing& listing, InStream& source) {
  // A text held in memory, as standard input is, is all in the buffer already.
  if (source.fd < 0)
    listing.text.assign(reinterpret_cast<const char*>(source.data + source.next), source.end - source.next);
  else
    source.copy = &listing.text;
}

// A line completing no byte shows no offset and no bytes; one with no bits of its own keeps the bits
// pending since the line before it.
std::string listing_text(const Listing& listing) {
  const std::string_view text = listing.text;
  const std::size_t width = bytes_width(listing);
  std::string out;
  auto next = listing.lines.begin();
  ListedLine current{0, 0, 0, 0};
  std::int32_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t stop = std::min(text.find(LINE_FEED, start), text.size());
    number = saturating_add(number, 1);
    current.first = current.end = listing.bytes.size();
    if (next != listing.lines.end() && next->line == number) current = *next++;
    add_rows(out, listing, current, width, text.substr(start, stop - start));
    start = stop + 1;
  }
  return out;
}

void print_listing_header(std::string_view file, bool first) {
  std::string header(first ? "==> " : "\n==> ");
  print(header.append(shown_in_hex(file == "-" ? "<stdin>" : file)).append(" <==\n"));
}
