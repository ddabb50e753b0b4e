// The characters of the notation and their classes, written once for every scanner of the source.
#pragma once

#include <array>
#include <string_view>

inline constexpr char DIGIT_ZERO = '0';
inline constexpr char DIGIT_ONE = '1';
inline constexpr char LINE_FEED = '\n';
inline constexpr std::string_view BLANKS = " \t";
inline constexpr char LINE_COMMENT = '-';     // up to and including the next line feed
inline constexpr char BLOCK_COMMENT = '#';    // up to and including the next "#"
inline constexpr char DEFINITION_OPEN = '(';  // "(identifier) body;"
inline constexpr char IDENTIFIER_CLOSE = ')';
inline constexpr char DEFINITION_CLOSE = ';';
inline constexpr char EXPANSION_MARK = '*';  // "*name@location*", the location empty for the source itself
inline constexpr char LOCATION_MARK = '@';
// A line comment, a block comment, a label definition and a label expansion.
inline constexpr std::string_view OPENERS = "-#(*";
static_assert(OPENERS[0] == LINE_COMMENT && OPENERS[1] == BLOCK_COMMENT && OPENERS[2] == DEFINITION_OPEN &&
              OPENERS[3] == EXPANSION_MARK);
// Blanks are layout inside names, locations and identifiers too: they are dropped there.
constexpr bool is_blank(int c) { return c == BLANKS[0] || c == BLANKS[1]; }

// The kernels test a digit as (c | 1) == '1' and take its value from its lowest bit.
static_assert((DIGIT_ZERO | 1) == DIGIT_ONE && (DIGIT_ZERO & 1) == 0);

// What a character is to the translator: layout and line feeds are skipped, digits packed, openers start a
// construct, and anything else is an error.
enum CharClass : unsigned char { LAYOUT, NEWLINE, DIGIT, OPENER, OTHER };

inline constexpr std::array<CharClass, 256> CHAR_CLASSES = [] {
  std::array<CharClass, 256> classes{};
  classes.fill(OTHER);
  for (const char blank : BLANKS) classes[static_cast<unsigned char>(blank)] = LAYOUT;
  for (const char opener : OPENERS) classes[static_cast<unsigned char>(opener)] = OPENER;
  classes[LINE_FEED] = NEWLINE;
  classes[DIGIT_ZERO] = classes[DIGIT_ONE] = DIGIT;
  return classes;
}();

// Layout, line feeds and digits: what a bulk kernel may take without the per-character path.
constexpr bool is_plain(CharClass kind) { return kind <= DIGIT; }
