// The bulk kernels: long runs of digits and layout packed or counted many characters at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The bit packer's state: the bits of the byte being filled and how many there are.
struct PackerState {
  std::uint8_t byte;
  std::uint16_t position;
};

// Characters read in one step, as the position rule needs them to move as over each of them in turn: the
// first, the line feeds among all but the last, the characters after the last of those, and the last.
struct Stretch {
  std::size_t length = 0;
  int first = 0;
  std::int64_t newlines = 0;
  std::int64_t columns = 0;
  int last = 0;
};

Stretch stretch_over(const unsigned char* data, std::size_t start, std::size_t end);

// The bytes a packer may write: it writes whole bytes from `length` on and stops before it runs out.
struct PackedOutput {
  unsigned char* bytes;
  std::size_t capacity;
  std::size_t length;
};

// The least room a packer is called with.
inline constexpr std::size_t PACKING_ROOM = 8;

struct PackRun {
  std::size_t next;  // where it stopped
  Stretch read;
  PackerState packer;
};

// Packs the digits of data[next, end) before the next character that means anything but a digit or layout
// into whole bytes of `out`, leaving the packer as apply_character would; stops at the end of the data or
// when `out` has less than PACKING_ROOM left.
PackRun pack_in_bulk(const unsigned char* data, std::size_t next, std::size_t end, PackerState packer,
                     PackedOutput& out);

struct CountRun {
  std::size_t next;
  Stretch read;
  std::uint64_t digits;
};

// Counts the digits of data[next, end) before the next character that opens a construct.
CountRun count_in_bulk(const unsigned char* data, std::size_t next, std::size_t end);

// The line reverse translation writes for one byte: its eight bits, most significant first, and a line feed.
inline constexpr std::size_t REVERSE_LINE_LENGTH = 9;
std::string_view reverse_line(unsigned char value);
// The room reverse_lines needs beyond its lines.
inline constexpr std::size_t REVERSE_PADDING = 7;
// Writes the lines of from[0, count) into `to`, which holds count * REVERSE_LINE_LENGTH + REVERSE_PADDING.
void reverse_lines(const unsigned char* from, std::size_t count, unsigned char* to);

// ---- Private part: the kernel units and their tests -------------------------

// What a bulk scan read: where it stopped, and the line feeds among the characters before that.
struct Scan {
  std::size_t next;
  std::int64_t newlines = 0;
  std::size_t last_newline = 0;
};

using DigitPacker = void (*)(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer,
                             PackedOutput& out);
using DigitCounter = std::uint64_t (*)(const unsigned char* data, std::size_t end, Scan& scan);

struct Kernel {
  std::string_view name;
  bool (*supported)();  // the processor can run it
  bool (*preferred)();  // and it is worth choosing when no kernel is forced
  DigitPacker pack;
  DigitCounter count;
};

// Every kernel of this build, the fastest first; choice.cpp.
std::span<const Kernel> all_kernels();
// The kernel this run uses, chosen once at start-up.
const Kernel& chosen_kernel();

bool always();
bool never();

// scalar.cpp: the kernel that takes nothing, and the one that takes a character at a time.
void pack_no_digits(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer, PackedOutput& out);
std::uint64_t count_no_digits(const unsigned char* data, std::size_t end, Scan& scan);
void pack_digits_scalar(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer, PackedOutput& out);
std::uint64_t count_digits_scalar(const unsigned char* data, std::size_t end, Scan& scan);

#if defined(__x86_64__)
// avx512.cpp
bool avx512_supported();
void pack_digits_avx512(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer, PackedOutput& out);
std::uint64_t count_digits_avx512(const unsigned char* data, std::size_t end, Scan& scan);
// x86.cpp
bool avx2_supported();
bool avx2_bmi2_supported();
bool pext_is_fast();
void pack_digits_sse2(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer, PackedOutput& out);
void pack_digits_avx2_table(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer,
                            PackedOutput& out);
void pack_digits_avx2_pext(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer,
                           PackedOutput& out);
std::uint64_t count_digits_sse2(const unsigned char* data, std::size_t end, Scan& scan);
std::uint64_t count_digits_avx2(const unsigned char* data, std::size_t end, Scan& scan);
#endif

#if defined(__aarch64__)
// arm64.cpp
void pack_digits_neon(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer, PackedOutput& out);
std::uint64_t count_digits_neon(const unsigned char* data, std::size_t end, Scan& scan);
// Reverse translation: writes the lines of from[0, count) into `to` for whole sixteens of bytes, and returns
// how many bytes it took.
std::size_t reverse_sixteens_neon(const unsigned char* from, std::size_t count, unsigned char* to);
#endif
