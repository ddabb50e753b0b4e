// Bit packing for the block kernels: bits gathered from a block's masks into a word, and stored.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__aarch64__)
#include <arm_acle.h>
#include <arm_neon.h>
#endif

#include "kernels/kernels.h"

constexpr std::uint64_t reverse_bits_of_each_byte(std::uint64_t w) {
#if defined(__aarch64__)
  // Two instructions there: the whole word's bits reversed, then its bytes put back in their places.
  if (!std::is_constant_evaluated()) return __builtin_bswap64(__rbitll(w));
#endif
  w = (w >> 1 & 0x5555555555555555ULL) | (w & 0x5555555555555555ULL) << 1;
  w = (w >> 2 & 0x3333333333333333ULL) | (w & 0x3333333333333333ULL) << 2;
  return (w >> 4 & 0x0F0F0F0F0F0F0F0FULL) | (w & 0x0F0F0F0F0F0F0F0FULL) << 4;
}

// Each byte with its bits reversed: the packer's byte and the few bytes a short run packs, by lookup.
inline constexpr std::array<std::uint8_t, 256> REVERSED_BYTES = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value)
    table[value] = static_cast<std::uint8_t>(reverse_bits_of_each_byte(value));
  return table;
}();

#if defined(__aarch64__)
// The bits set in each byte of w, in that byte: arm64 counts bits only in vector registers.
[[gnu::always_inline]] inline std::uint64_t bits_in_each_byte(std::uint64_t w) {
  return vget_lane_u64(vreinterpret_u64_u8(vcnt_u8(vcreate_u8(w))), 0);
}
#endif

// The bits set in w. On arm64, each byte's count summed by a multiply, which the NEON extraction's offsets
// share, costs less than std::popcount's sum across the vector register.
[[gnu::always_inline]] inline unsigned bit_count(std::uint64_t w) {
#if defined(__aarch64__)
  return static_cast<unsigned>(bits_in_each_byte(w) * 0x0101010101010101ULL >> 56);
#else
  return static_cast<unsigned>(std::popcount(w));
#endif
}

// The bits of a run in reading order, oldest in bit 0; fewer than 8 between blocks.
struct BitQueue {
  std::uint64_t bits;
  unsigned count;
};

[[gnu::always_inline]] inline BitQueue queue_from_packer(PackerState packer) {
  if (packer.position == 0) return {0, 0};
  const std::uint64_t msb_aligned = static_cast<std::uint64_t>(packer.byte) << (8 - packer.position);
  return {REVERSED_BYTES[msb_aligned & 0xFF] & ((1ULL << packer.position) - 1U), packer.position};
}

[[gnu::always_inline]] inline PackerState queue_to_packer(BitQueue queue) {
  if (queue.count == 0) return {0, 0};
  return {static_cast<std::uint8_t>(REVERSED_BYTES[queue.bits & 0xFF] >> (8 - queue.count)),
          static_cast<std::uint16_t>(queue.count)};
}

// The packer's bits gathered into a word, oldest in bit 0, and stored a whole word at a time. The bytes
// stored keep that order, first bit lowest, until finish_words reverses them all in one pass: a reversal
// per word would cost more than the rest of a block's packing.
struct WordPacker {
  std::uint64_t bits;
  unsigned count;  // fewer than 64
  unsigned char* bytes;
  std::size_t length;
};

// The room a block needs: its word, and then the word finish_words stores.
inline constexpr std::size_t BLOCK_ROOM = 2 * PACKING_ROOM;

[[gnu::always_inline]] inline WordPacker word_packer(PackerState packer, const PackedOutput& out) {
  const BitQueue queue = queue_from_packer(packer);
  return {queue.bits, queue.count, out.bytes, out.length};
}

// Appends `count` bits (none above them set); a word filled is stored for good, else stored again later.
[[gnu::always_inline]] inline void push_bits(WordPacker& w, std::uint64_t bits, unsigned count) {
  const std::uint64_t joined = w.bits | bits << w.count;
  // What did not fit, in two shifts since one of 64 is undefined: nothing when the word was empty.
  const std::uint64_t carried = bits >> 1 >> (63 - w.count);
  const unsigned total = w.count + count;
  std::memcpy(w.bytes + w.length, &joined, 8);
  // Most blocks fill a word; the bits that did not fit start the next.
  const std::uint64_t full = total >> 6;
  w.length += full << 3;
  w.bits = full != 0 ? carried : joined;
  w.count = total & 63;
}

// Reverses the bits of each byte; the generic pass, two instructions a word on arm64.
inline void reverse_bits_in_bytes(unsigned char* bytes, std::size_t length) {
  std::size_t i = 0;
  for (; length - i >= 8; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    word = reverse_bits_of_each_byte(word);
    std::memcpy(bytes + i, &word, 8);
  }
  for (; i < length; ++i) bytes[i] = REVERSED_BYTES[bytes[i]];
}

// Stores the whole bytes left in the word, puts the bits of every byte stored since `first` in their
// order, and returns the rest as the packer.
template <typename Reverse>
[[gnu::always_inline]] inline PackerState finish_words(WordPacker& w, std::size_t first, PackedOutput& out,
                                                       Reverse reverse) {
  std::memcpy(w.bytes + w.length, &w.bits, 8);
  const unsigned whole = w.count >> 3;
  w.length += whole;
  reverse(w.bytes + first, w.length - first);
  out.length = w.length;
  return queue_to_packer({w.bits >> (8 * whole), w.count & 7});
}

// pext without the instruction: every byte's bits gathered under every byte mask, mask * 256 + byte.
inline constexpr std::array<std::uint8_t, 256 * 256> GATHER_TABLE = [] {
  std::array<std::uint8_t, 256 * 256> table{};
  // A mask's lowest bit lands in bit 0, the rest as under the mask without it.
  for (unsigned mask = 1; mask < 256; ++mask) {
    const unsigned lowest = static_cast<unsigned>(std::countr_zero(mask));
    const unsigned rest = mask & (mask - 1);
    for (unsigned value = 0; value < 256; ++value)
      table[mask * 256 + value] = static_cast<std::uint8_t>((value >> lowest & 1U) | table[rest * 256 + value] << 1);
  }
  return table;
}();

[[gnu::always_inline]] inline std::uint64_t gather_bits_by_table(std::uint64_t value, std::uint64_t mask) {
  std::uint64_t result = 0;
  unsigned shift = 0;
  for (unsigned i = 0; i < 8; ++i) {
    const unsigned m = static_cast<unsigned>(mask >> (8 * i) & 0xFF);
    result |= static_cast<std::uint64_t>(GATHER_TABLE[m * 256 + (value >> (8 * i) & 0xFF)]) << shift;
    shift += static_cast<unsigned>(std::popcount(m));
  }
  return result;
}
