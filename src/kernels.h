// The bulk kernels: long runs of digits and layout packed or counted many characters at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "qvrlt.h"

// Packs the digits before the next character that means anything but a digit or layout and writes the whole
// bytes, leaving the packer and the position as apply_character would; stops at the end of the buffer.
void pack_digits_and_write_bytes(InStream& in, OutStream& out);

// Counts the digits before the next character that opens a construct, moving the position over them.
std::uint64_t count_plain_digits(InStream& in);

// Writes the reverse lines of the leading bytes of from[0, count) into `to`, 9 characters each, as many as
// the processor's vectors take whole; returns how many bytes that was (none without such a path).
std::size_t reverse_in_bulk(const unsigned char* from, std::size_t count, unsigned char* to);

// A byte's reverse line: its eight digits, most significant first, and a line feed.
using ReverseLine = std::array<char, 9>;

inline constexpr std::array<ReverseLine, 256> REVERSE_LINES = [] {
  std::array<ReverseLine, 256> lines{};
  for (unsigned value = 0; value < 256; ++value) {
    for (unsigned bit = 0; bit < 8; ++bit) lines[value][bit] = (value >> (7 - bit) & 1U) ? '1' : '0';
    lines[value][8] = '\n';
  }
  return lines;
}();

// Writes the reverse lines of from[0, count) into `to`, 9 characters each, and may overwrite the
// REVERSE_SLACK characters after them.
inline constexpr std::size_t REVERSE_SLACK = 7;
void put_reverse_lines(const unsigned char* from, std::size_t count, unsigned char* to);

// The same through an output stream's buffer, flushing it as it fills.
void write_reverse_lines(const unsigned char* from, std::size_t count, OutStream& out);

// ---- Private part: the kernel units and their tests -------------------------

// What a bulk scan read: where it stopped, and the line feeds among the characters before that.
struct Scan {
  std::size_t next;
  std::int64_t newlines = 0;
  std::size_t last_newline = 0;
};

using DigitPacker = void (*)(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer,
                             OutStream& out);
using DigitCounter = std::uint64_t (*)(const unsigned char* data, std::size_t end, Scan& scan);

struct Kernel {
  std::string_view name;
  bool (*supported)();  // the processor can run it
  bool (*preferred)();  // and it is worth choosing when no kernel is forced
  DigitPacker pack;
  DigitCounter count;
};

// Every kernel of this build, the fastest first; kernel_choice.cpp.
std::span<const Kernel> all_kernels();
// The kernel this run uses, chosen once at start-up.
const Kernel& chosen_kernel();

bool always();
bool never();

// kernels.cpp: the kernel that takes nothing, and the one that takes a character at a time.
void pack_no_digits(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer, OutStream& out);
std::uint64_t count_no_digits(const unsigned char* data, std::size_t end, Scan& scan);
void pack_digits_scalar(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer,
                        OutStream& out);
std::uint64_t count_digits_scalar(const unsigned char* data, std::size_t end, Scan& scan);

#if defined(__x86_64__)
// kernels_x86.cpp
bool avx2_supported();
bool avx2_bmi2_supported();
bool pext_is_fast();
void pack_digits_sse2(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer, OutStream& out);
void pack_digits_avx2_table(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer,
                            OutStream& out);
void pack_digits_avx2_pext(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer,
                           OutStream& out);
std::uint64_t count_digits_sse2(const unsigned char* data, std::size_t end, Scan& scan);
std::uint64_t count_digits_avx2(const unsigned char* data, std::size_t end, Scan& scan);
#endif

#if defined(__aarch64__)
// kernels_arm.cpp
void pack_digits_neon(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer, OutStream& out);
std::uint64_t count_digits_neon(const unsigned char* data, std::size_t end, Scan& scan);
// Reverse translation: writes the lines of from[0, count) into `to`, 9 characters each, for whole sixteens of
// bytes, and returns how many bytes it took.
std::size_t reverse_sixteens_neon(const unsigned char* from, std::size_t count, unsigned char* to);
#endif
