// The arm64 kernel: a NEON classify step, and a bit extraction without pext.
#if defined(__aarch64__)

#include <arm_neon.h>

#include "kernel_blocks.h"
#include "notation.h"

namespace {

// A block de-interleaved by vld4q: byte 4 * j + k of the block is lane j of vector k.
struct Quad {
  uint8x16_t v[4];
};

[[gnu::always_inline]] inline Quad load_block(const unsigned char* p) {
  const uint8x16x4_t q = vld4q_u8(p);
  return {{q.val[0], q.val[1], q.val[2], q.val[3]}};
}

// The top bit of every byte, bit i for byte i: the inserts put byte 4 * j + k's bit at 4 * j + k.
[[gnu::always_inline]] inline std::uint64_t top_bits(const Quad& q) {
  const uint8x16_t low_half = vsriq_n_u8(q.v[1], q.v[0], 1);
  const uint8x16_t high_half = vsriq_n_u8(q.v[3], q.v[2], 1);
  const uint8x16_t four = vsriq_n_u8(high_half, low_half, 2);
  const uint8x16_t doubled = vsriq_n_u8(four, four, 4);
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(doubled), 4)), 0);
}

template <typename Test>
[[gnu::always_inline]] inline std::uint64_t mask_of(const Quad& q, Test test) {
  return top_bits({{test(q.v[0]), test(q.v[1]), test(q.v[2]), test(q.v[3])}});
}

[[gnu::always_inline]] inline uint8x16_t is(uint8x16_t v, char c) {
  return vceqq_u8(v, vdupq_n_u8(static_cast<std::uint8_t>(c)));
}

[[gnu::always_inline]] inline uint8x16_t any_of(uint8x16_t v, std::string_view set) {
  uint8x16_t found = vdupq_n_u8(0);
  for (const char c : set) found = vorrq_u8(found, is(v, c));
  return found;
}

// Every mask costs its own inserts, while an OR of two costs one scalar instruction: the digits are the
// "0"s and the "1"s, and the "1"s serve as the digits' low bits.
[[gnu::always_inline]] inline BlockMasks classify_neon(const unsigned char* p) {
  const Quad q = load_block(p);
  const std::uint64_t ones = mask_of(q, [](uint8x16_t v) { return is(v, DIGIT_ONE); });
  const std::uint64_t zeros = mask_of(q, [](uint8x16_t v) { return is(v, DIGIT_ZERO); });
  BlockMasks m;
  m.digits = ones | zeros;
  m.newlines = mask_of(q, [](uint8x16_t v) { return is(v, LINE_FEED); });
  m.usable = m.digits | m.newlines | mask_of(q, [](uint8x16_t v) { return any_of(v, BLANKS); });
  m.low_bits = ones;
  m.openers = mask_of(q, [](uint8x16_t v) { return any_of(v, OPENERS); });
  return m;
}

[[gnu::always_inline]] inline CommentMasks comments_neon(const unsigned char* p) {
  const Quad q = load_block(p);
  return {mask_of(q, [](uint8x16_t v) { return is(v, LINE_COMMENT); }),
          mask_of(q, [](uint8x16_t v) { return is(v, BLOCK_COMMENT); })};
}

// The table extraction, with every byte's shift from one vector count and a multiply instead of a
// popcount per byte, which arm64 does only in vector registers.
[[gnu::always_inline]] inline std::uint64_t gather_bits_neon(std::uint64_t value, std::uint64_t mask) {
  const std::uint64_t counts = vget_lane_u64(vreinterpret_u64_u8(vcnt_u8(vcreate_u8(mask))), 0);
  // Byte i: the bits of the mask's bytes below i, at most 56.
  const std::uint64_t starts = counts * 0x0101010101010101ULL << 8;
  std::uint64_t result = 0;
#pragma GCC unroll 8
  for (unsigned i = 0; i < 8; ++i) {
    const unsigned index = static_cast<unsigned>((mask >> (8 * i) & 0xFF) << 8 | (value >> (8 * i) & 0xFF));
    result |= static_cast<std::uint64_t>(GATHER_TABLE[index]) << (starts >> (8 * i) & 63);
  }
  return result;
}

}  // namespace

void pack_digits_neon(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer, OutStream& out) {
  pack_digits_blocks(data, end, scan, packer, out, classify_neon, comments_neon, gather_bits_neon);
}

std::uint64_t count_digits_neon(const unsigned char* data, std::size_t end, Scan& scan) {
  return count_digits_blocks(data, end, scan, classify_neon, comments_neon);
}

#endif
