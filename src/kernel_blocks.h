// The 64-byte block bookkeeping every SIMD kernel shares: an instruction set only supplies the masks.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "kernels.h"

// Masks of one 64-byte block, bit i for byte i, as a classify step returns them.
struct BlockMasks {
  std::uint64_t digits = 0;
  std::uint64_t newlines = 0;
  std::uint64_t usable = 0;  // digits, line feeds and blanks
  std::uint64_t low_bits = 0;
  std::uint64_t openers = 0;
};

constexpr std::uint64_t reverse_bits_of_each_byte(std::uint64_t w) {
  w = (w >> 1 & 0x5555555555555555ULL) | (w & 0x5555555555555555ULL) << 1;
  w = (w >> 2 & 0x3333333333333333ULL) | (w & 0x3333333333333333ULL) << 2;
  return (w >> 4 & 0x0F0F0F0F0F0F0F0FULL) | (w & 0x0F0F0F0F0F0F0F0FULL) << 4;
}

// The bits of a run in reading order, oldest in bit 0; fewer than 8 between blocks.
struct BitQueue {
  std::uint64_t bits;
  unsigned count;
};

[[gnu::always_inline]] inline BitQueue queue_from_packer(PackerState packer) {
  if (packer.position == 0) return {0, 0};
  const std::uint64_t msb_aligned = static_cast<std::uint64_t>(packer.byte) << (8 - packer.position);
  return {reverse_bits_of_each_byte(msb_aligned) & ((1ULL << packer.position) - 1), packer.position};
}

[[gnu::always_inline]] inline PackerState queue_to_packer(BitQueue queue) {
  if (queue.count == 0) return {0, 0};
  return {static_cast<std::uint8_t>(reverse_bits_of_each_byte(queue.bits) >> (8 - queue.count)),
          static_cast<std::uint16_t>(queue.count)};
}

// Appends `count` bits and writes the whole bytes; the output buffer always has 8 bytes of room.
[[gnu::always_inline]] inline void push_bits(BitQueue& queue, std::uint64_t bits, unsigned count, OutStream& out) {
  const std::uint64_t joined = queue.bits | bits << queue.count;
  const unsigned total = queue.count + count;
  unsigned char* const at = out.buffer.get() + out.length;
  const std::uint64_t ordered = reverse_bits_of_each_byte(joined);
  std::memcpy(at, &ordered, 8);
  if (total >= 64) {
    out.length += 8;
    queue.bits = queue.count == 0 ? 0 : bits >> (64 - queue.count);
    queue.count = total - 64;
  } else {
    const unsigned whole = total >> 3;
    out.length += whole;
    queue.bits = joined >> (8 * whole);
    queue.count = total & 7;
  }
  if (out.capacity - out.length < 8) flush_out_stream(out);
}

// Takes the block at `at` up to its first stop, all of it when there is none, and counts the line feeds
// taken; returns the mask of the bytes taken.
[[gnu::always_inline]] inline std::uint64_t take_until_stop(std::uint64_t stops, std::uint64_t newlines,
                                                            std::size_t at, Scan& scan) {
  std::uint64_t taken = ~0ULL;
  scan.next = at + 64;
  if (stops != 0) {
    const unsigned first = static_cast<unsigned>(std::countr_zero(stops));
    taken = first == 0 ? 0 : ~0ULL >> (64 - first);
    scan.next = at + first;
  }
  newlines &= taken;
  if (newlines != 0) {
    scan.newlines += std::popcount(newlines);
    scan.last_newline = at + 63 - static_cast<unsigned>(std::countl_zero(newlines));
  }
  return taken;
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

// Packs whole blocks while they hold only digits and layout; a buffer's last partial block goes to the
// scalar kernel.
template <typename Classify, typename Extract>
[[gnu::always_inline]] inline void pack_digits_blocks(const unsigned char* data, std::size_t end, Scan& scan,
                                                      PackerState& packer, OutStream& out, Classify classify,
                                                      Extract extract) {
  if (out.capacity - out.length < 8) flush_out_stream(out);
  BitQueue queue = queue_from_packer(packer);
  for (std::size_t at = scan.next; end - at >= 64; at += 64) {
    const BlockMasks m = classify(data + at);
    const std::uint64_t digits = m.digits & take_until_stop(~m.usable, m.newlines, at, scan);
    if (digits != 0) push_bits(queue, extract(m.low_bits, digits), static_cast<unsigned>(std::popcount(digits)), out);
    if (~m.usable != 0) {
      packer = queue_to_packer(queue);
      return;
    }
  }
  packer = queue_to_packer(queue);
  pack_digits_scalar(data, end, scan, packer, out);
}

// Counts the digits of whole blocks up to the first opener; a buffer's last partial block goes to the
// scalar kernel.
template <typename Classify>
[[gnu::always_inline]] inline std::uint64_t count_digits_blocks(const unsigned char* data, std::size_t end,
                                                                Scan& scan, Classify classify) {
  std::uint64_t digits = 0;
  for (std::size_t at = scan.next; end - at >= 64; at += 64) {
    const BlockMasks m = classify(data + at);
    digits += static_cast<std::uint64_t>(std::popcount(m.digits & take_until_stop(m.openers, m.newlines, at, scan)));
    if (m.openers != 0) return digits;
  }
  return digits + count_digits_scalar(data, end, scan);
}
