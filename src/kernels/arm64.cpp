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

// The vectors every block is compared with.
struct Constants {
  uint8x16_t one, low_bit, line_feed, low_five;
  uint8x16x2_t plain;
};

// GCC would build every constant vector anew in every block, an instruction each, rather than keep it in a
// register: the empty asm hides their values, so the loops keep them.
[[gnu::always_inline]] inline Constants constants() {
  Constants c{vdupq_n_u8(DIGIT_ONE),
              vdupq_n_u8(1),
              vdupq_n_u8(LINE_FEED),
              vdupq_n_u8(31),
              {{vld1q_u8(PLAIN_BY_LOW_BITS.data()), vld1q_u8(PLAIN_BY_LOW_BITS.data() + 16)}}};
  asm(""
      : "+w"(c.one), "+w"(c.low_bit), "+w"(c.line_feed), "+w"(c.low_five), "+w"(c.plain.val[0]), "+w"(c.plain.val[1]));
  return c;
}

// A test's results (bytes of 0xFF or 0; or of their top bit alone) in one vector: byte 4 * j + k's in bits
// k and 4 + k of lane j. Each shift-and-insert keeps the top bits of one vector and fills the rest from
// another. In one asm, as GCC's register allocator would copy the inserts' tied operands, a move each.
[[gnu::always_inline]] inline uint8x16_t merged(Quad tested) {
  asm("sri %0.16b, %2.16b, #1\n\t"
      "sri %1.16b, %3.16b, #1\n\t"
      "sri %1.16b, %0.16b, #2\n\t"
      "sri %1.16b, %1.16b, #4"
      : "+&w"(tested.v[1]), "+&w"(tested.v[3])
      : "w"(tested.v[0]), "w"(tested.v[2]));
  return tested.v[3];
}

template <typename Test>
[[gnu::always_inline]] inline uint8x16_t merged(const Quad& q, Test test) {
  return merged({{test(q.v[0]), test(q.v[1]), test(q.v[2]), test(q.v[3])}});
}

// The bytes' lowest bits the same way, moved to the top first. Bytes that are not digits give any bit.
[[gnu::always_inline]] inline uint8x16_t merged_low_bits(const Quad& q) {
  return merged(q, [](uint8x16_t v) { return vshlq_n_u8(v, 7); });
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

template <Openers OPENERS_ARE>
[[gnu::always_inline]] inline BlockMasks classify_neon(const unsigned char* p, const Constants& c) {
  const Quad q = load_block(p);
  const uint8x16_t digits = merged(q, [&c](uint8x16_t v) { return vceqq_u8(vorrq_u8(v, c.low_bit), c.one); });
  const uint8x16_t newlines = merged(q, [&c](uint8x16_t v) { return vceqq_u8(v, c.line_feed); });
  const uint8x16_t plain =
      merged(q, [&c](uint8x16_t v) { return vceqq_u8(vqtbl2q_u8(c.plain, vandq_u8(v, c.low_five)), v); });
  const uint64x2_t digit_masks = masks(merged_low_bits(q), digits);
  const uint64x2_t layout_masks = masks(newlines, plain);
  BlockMasks m;
  m.low_bits = vgetq_lane_u64(digit_masks, 0);
  m.digits = vgetq_lane_u64(digit_masks, 1);
  m.newlines = vgetq_lane_u64(layout_masks, 0);
  m.usable = vgetq_lane_u64(layout_masks, 1);
  if constexpr (OPENERS_ARE == Openers::found)
    m.openers = mask(merged(q, [](uint8x16_t v) { return any_of(v, OPENERS); }));
  return m;
}

[[gnu::always_inline]] inline CommentMasks comments_neon(const unsigned char* p) {
  const Quad q = load_block(p);
  const uint64x2_t both = masks(merged(q, [](uint8x16_t v) { return is(v, LINE_COMMENT); }),
                                merged(q, [](uint8x16_t v) { return is(v, BLOCK_COMMENT); }));
  return {vgetq_lane_u64(both, 0), vgetq_lane_u64(both, 1)};
}

// One round of a compress within each byte: the bits with an odd number of the gaps still counted below
// them move down by SHIFT, and those gaps count no more. The value, under the mask, and the mask move
// alike, so one vector holds both. A carry-less multiply by 0xFF is the running XOR from bit 0 up.
template <int SHIFT>
[[gnu::always_inline]] inline void compress_round(uint8x16_t& both, uint8x16_t& gaps_below) {
  const uint8x16_t odd = vreinterpretq_u8_p8(vmulq_p8(vreinterpretq_p8_u8(gaps_below), vdupq_n_p8(0xFF)));
  gaps_below = vbicq_u8(gaps_below, odd);
  both = vsraq_n_u8(vbicq_u8(both, odd), vandq_u8(both, odd), SHIFT);
}

// pext within each byte, for any mask: three rounds move each bit down by its count of gaps below, 1,
// 2 and 4 at a time. The value in the low half, the mask in the high.
[[gnu::always_inline]] inline uint8x8_t gather_in_each_byte(uint8x8_t value, uint8x8_t mask) {
  uint8x16_t both = vcombine_u8(vand_u8(value, mask), mask);
  const uint8x8_t gaps = vshl_n_u8(vmvn_u8(mask), 1);
  uint8x16_t gaps_below = vcombine_u8(gaps, gaps);
  compress_round<1>(both, gaps_below);
  compress_round<2>(both, gaps_below);
  compress_round<4>(both, gaps_below);
  return vget_low_u8(both);
}

// Each byte's gathered bits, the lowest `counts` of it, joined into one word: its shift the counts below it.
[[gnu::always_inline]] inline std::uint64_t join_bytes(std::uint64_t gathered, std::uint64_t counts) {
  const std::uint64_t starts = counts * 0x0101010101010101ULL << 8;
  std::uint64_t word = gathered & 0xFF;
#pragma GCC unroll 7
  for (unsigned i = 1; i < 8; ++i) word |= (gathered >> (8 * i) & 0xFF) << (starts >> (8 * i) & 63);
  return word;
}

// pext without the instruction or a table, whose 64 KiB would crowd the data cache. Lines of eight digits
// or more leave at most one gap in a byte of the mask, and there the bits above it move down by one.
[[gnu::always_inline]] inline std::uint64_t gather_bits_neon(std::uint64_t value, std::uint64_t mask) {
  const uint8x8_t v = vcreate_u8(value);
  const uint8x8_t gaps = vcreate_u8(~mask);
  const uint8x8_t below_gaps = vsub_u8(gaps, vdup_n_u8(1));
  uint8x8_t gathered = vbsl_u8(below_gaps, v, vshr_n_u8(v, 1));
  if (vget_lane_u64(vreinterpret_u64_u8(vand_u8(gaps, below_gaps)), 0) != 0) [[unlikely]]
    gathered = gather_in_each_byte(v, vcreate_u8(mask));
  return join_bytes(vget_lane_u64(vreinterpret_u64_u8(gathered), 0), bits_in_each_byte(mask));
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
      classify, [](const unsigned char* p) __attribute__((always_inline)) { return comments_neon(p); },
      gather_bits_neon, reverse_bits_in_bytes);
}

std::uint64_t count_digits_neon(const unsigned char* data, std::size_t end, Scan& scan) {
  const Constants c = constants();
  return count_digits_blocks(
      data, end,
      scan, [&c](const unsigned char* p) __attribute__((always_inline)) { return classify_neon<Openers::found>(p, c); },
      [](const unsigned char* p) __attribute__((always_inline)) { return comments_neon(p); });
}

#endif
