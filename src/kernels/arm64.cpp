// The arm64 kernel: a NEON classify step, and a bit extraction without pext.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <array>

#include "kernels/blocks.h"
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

// Entry i: the one byte that a kernel may take (a digit, blank or line feed) whose low five bits are i, or
// else a byte whose low five bits are not i; so a byte is one of them when it equals the entry of its low
// five bits. One lookup and one compare instead of a compare for each blank and an OR.
inline constexpr std::array<std::uint8_t, 32> PLAIN_BY_LOW_BITS = [] {
  std::array<std::uint8_t, 32> table{};
  for (unsigned i = 0; i < 32; ++i) table[i] = static_cast<std::uint8_t>(i ^ 1);
  for (unsigned c = 0; c < 256; ++c)
    if (is_plain(CHAR_CLASSES[c])) table[c & 31] = static_cast<std::uint8_t>(c);
  return table;
}();

constexpr bool plain_by_low_bits_is_exact() {
  for (unsigned c = 0; c < 256; ++c)
    if ((PLAIN_BY_LOW_BITS[c & 31] == c) != is_plain(CHAR_CLASSES[c])) return false;
  return true;
}
static_assert(plain_by_low_bits_is_exact(), "two plain characters share their low five bits");

// The vectors every block is compared with, and the bits k and 4 + k of every lane that merged() takes
// from vector k.
struct Constants {
  uint8x16_t one, zero, line_feed, low_five;
  uint8x16x2_t plain;
  uint8x16_t bits[3];
};

// GCC would build every constant vector anew in every block, an instruction each, rather than keep it in a
// register: the empty asm hides their values, so the loops keep them.
[[gnu::always_inline]] inline Constants constants() {
  Constants c{vdupq_n_u8(DIGIT_ONE),
              vdupq_n_u8(DIGIT_ZERO),
              vdupq_n_u8(LINE_FEED),
              vdupq_n_u8(31),
              {{vld1q_u8(PLAIN_BY_LOW_BITS.data()), vld1q_u8(PLAIN_BY_LOW_BITS.data() + 16)}},
              {vdupq_n_u8(0x11), vdupq_n_u8(0x22), vdupq_n_u8(0x44)}};
  asm(""
      : "+w"(c.one), "+w"(c.zero), "+w"(c.line_feed), "+w"(c.low_five), "+w"(c.plain.val[0]), "+w"(c.plain.val[1]),
        "+w"(c.bits[0]), "+w"(c.bits[1]), "+w"(c.bits[2]));
  return c;
}

// A test's results (bytes of 0xFF or 0) in one vector: byte 4 * j + k's in bits k and 4 + k of lane j. The
// four vectors' bits never meet and together fill a lane, so three selects merge them.
[[gnu::always_inline]] inline uint8x16_t merged(const Quad& tested, const Constants& c) {
  const uint8x16_t high = vbslq_u8(c.bits[2], tested.v[2], tested.v[3]);
  return vbslq_u8(c.bits[0], tested.v[0], vbslq_u8(c.bits[1], tested.v[1], high));
}

template <typename Test>
[[gnu::always_inline]] inline uint8x16_t merged(const Quad& q, const Constants& c, Test test) {
  return merged({{test(q.v[0]), test(q.v[1]), test(q.v[2]), test(q.v[3])}}, c);
}

// Two masks from merged tests, bit i for byte i of the block: the first in the low half, the second in
// the high half. The narrowing shift takes the high nibble of lane 2 * i and the low nibble of lane 2 * i + 1.
[[gnu::always_inline]] inline uint64x2_t masks(uint8x16_t first, uint8x16_t second) {
  const uint8x8_t low = vshrn_n_u16(vreinterpretq_u16_u8(first), 4);
  return vreinterpretq_u64_u8(vshrn_high_n_u16(low, vreinterpretq_u16_u8(second), 4));
}

[[gnu::always_inline]] inline std::uint64_t mask(uint8x16_t merged_test) {
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(merged_test), 4)), 0);
}

[[gnu::always_inline]] inline uint8x16_t is(uint8x16_t v, char c) {
  return vceqq_u8(v, vdupq_n_u8(static_cast<std::uint8_t>(c)));
}

[[gnu::always_inline]] inline uint8x16_t any_of(uint8x16_t v, std::string_view set) {
  uint8x16_t found = vdupq_n_u8(0);
  for (const char c : set) found = vorrq_u8(found, is(v, c));
  return found;
}

// The "1"s serve as the digits' low bits: only the digits' are read.
template <Openers OPENERS_ARE>
[[gnu::always_inline]] inline BlockMasks classify_neon(const unsigned char* p, const Constants& c) {
  const Quad q = load_block(p);
  const uint8x16_t ones = merged(q, c, [&c](uint8x16_t v) { return vceqq_u8(v, c.one); });
  const uint8x16_t digits = vorrq_u8(ones, merged(q, c, [&c](uint8x16_t v) { return vceqq_u8(v, c.zero); }));
  const uint8x16_t newlines = merged(q, c, [&c](uint8x16_t v) { return vceqq_u8(v, c.line_feed); });
  const uint8x16_t plain =
      merged(q, c, [&c](uint8x16_t v) { return vceqq_u8(vqtbl2q_u8(c.plain, vandq_u8(v, c.low_five)), v); });
  const uint64x2_t digit_masks = masks(ones, digits);
  const uint64x2_t layout_masks = masks(newlines, plain);
  BlockMasks m;
  m.low_bits = vgetq_lane_u64(digit_masks, 0);
  m.digits = vgetq_lane_u64(digit_masks, 1);
  m.newlines = vgetq_lane_u64(layout_masks, 0);
  m.usable = vgetq_lane_u64(layout_masks, 1);
  if constexpr (OPENERS_ARE == Openers::found)
    m.openers = mask(merged(q, c, [](uint8x16_t v) { return any_of(v, OPENERS); }));
  return m;
}

[[gnu::always_inline]] inline CommentMasks comments_neon(const unsigned char* p, const Constants& c) {
  const Quad q = load_block(p);
  const uint64x2_t both = masks(merged(q, c, [](uint8x16_t v) { return is(v, LINE_COMMENT); }),
                                merged(q, c, [](uint8x16_t v) { return is(v, BLOCK_COMMENT); }));
  return {vgetq_lane_u64(both, 0), vgetq_lane_u64(both, 1)};
}

// The table extraction, with the eight indices (mask byte, value byte) interleaved in vector registers and
// every byte's shift from the per-byte counts that bit_count shares, summed by one multiply.
[[gnu::always_inline]] inline std::uint64_t gather_bits_neon(std::uint64_t value, std::uint64_t mask) {
  const uint8x8_t value_bytes = vcreate_u8(value);
  const uint8x8_t mask_bytes = vcreate_u8(mask);
  const std::uint64_t low = vget_lane_u64(vreinterpret_u64_u8(vzip1_u8(value_bytes, mask_bytes)), 0);
  const std::uint64_t high = vget_lane_u64(vreinterpret_u64_u8(vzip2_u8(value_bytes, mask_bytes)), 0);
  // Byte i: the bits of the mask's bytes below i, at most 56.
  const std::uint64_t starts = bits_in_each_byte(mask) * 0x0101010101010101ULL << 8;
  std::uint64_t result = 0;
#pragma GCC unroll 8
  for (unsigned i = 0; i < 8; ++i) {
    const unsigned index = static_cast<unsigned>((i < 4 ? low : high) >> (16 * (i % 4)) & 0xFFFF);
    result |= static_cast<std::uint64_t>(GATHER_TABLE[index]) << (starts >> (8 * i) & 63);
  }
  return result;
}

// Output vector r of sixteen bytes of input, lane l, is character k = (16 * r + l) % 9 of the line of input
// byte (16 * r + l) / 9: the byte's bit 0x80 >> k as a digit, or the line feed for k = 8.
struct ReverseLanes {
  std::uint8_t byte[9][16];
  std::uint8_t bit[9][16];
  std::uint8_t zero[9][16];  // the digit zero, or the line feed
};

inline constexpr ReverseLanes REVERSE_LANES = [] {
  ReverseLanes lanes{};
  for (unsigned r = 0; r < 9; ++r)
    for (unsigned l = 0; l < 16; ++l) {
      const unsigned k = (16 * r + l) % 9;
      lanes.byte[r][l] = static_cast<std::uint8_t>((16 * r + l) / 9);
      lanes.bit[r][l] = static_cast<std::uint8_t>(k < 8 ? 0x80U >> k : 0);
      lanes.zero[r][l] = static_cast<std::uint8_t>(k < 8 ? DIGIT_ZERO : LINE_FEED);
    }
  return lanes;
}();
static_assert(DIGIT_ZERO + 1 == DIGIT_ONE);

}  // namespace

// Nine stores of sixteen characters for sixteen bytes, where the table writes one line at a time.
std::size_t reverse_sixteens_neon(const unsigned char* from, std::size_t count, unsigned char* to) {
  std::size_t done = 0;
  for (; count - done >= 16; done += 16) {
    const uint8x16_t bytes = vld1q_u8(from + done);
#pragma GCC unroll 9
    for (unsigned r = 0; r < 9; ++r) {
      const uint8x16_t byte = vqtbl1q_u8(bytes, vld1q_u8(REVERSE_LANES.byte[r]));
      // A set bit tests as 0xFF, which subtracted from the digit zero makes a one.
      const uint8x16_t set = vtstq_u8(byte, vld1q_u8(REVERSE_LANES.bit[r]));
      vst1q_u8(to + 9 * done + 16 * r, vsubq_u8(vld1q_u8(REVERSE_LANES.zero[r]), set));
    }
  }
  return done;
}

void pack_digits_neon(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer, PackedOutput& out) {
  const Constants c = constants();
  const auto classify = [&c](const unsigned char* p) __attribute__((always_inline)) {
    return classify_neon<Openers::skipped>(p, c);
  };
  pack_digits_blocks(
      data, end, scan, packer,
      out, [&classify](const unsigned char* p) __attribute__((always_inline)) { return plain_block(p, classify); },
      classify, [&c](const unsigned char* p) __attribute__((always_inline)) { return comments_neon(p, c); },
      gather_bits_neon, reverse_bits_in_bytes);
}

std::uint64_t count_digits_neon(const unsigned char* data, std::size_t end, Scan& scan) {
  const Constants c = constants();
  return count_digits_blocks(
      data, end,
      scan, [&c](const unsigned char* p) __attribute__((always_inline)) { return classify_neon<Openers::found>(p, c); },
      [&c](const unsigned char* p) __attribute__((always_inline)) { return comments_neon(p, c); });
}

#endif
