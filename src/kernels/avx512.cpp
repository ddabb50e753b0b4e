// The AVX-512 kernel: a block classified straight into mask registers, its digits compressed into a row of
// digit bytes, and every 64 of those turned into 8 output bytes by one mask test.
#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>

#include "kernels/blocks.h"
#include "notation.h"

#define QVRLT_AVX512 gnu::target("avx512f,avx512bw,avx512vbmi2,pclmul,popcnt,lzcnt,bmi")

namespace {

[[QVRLT_AVX512, gnu::always_inline]] inline __m512i load_block(const unsigned char* p) { return _mm512_loadu_si512(p); }

[[QVRLT_AVX512, gnu::always_inline]] inline std::uint64_t equal_to(__m512i v, char c) {
  return _cvtmask64_u64(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c)));
}

[[QVRLT_AVX512, gnu::always_inline]] inline std::uint64_t any_of(__m512i v, std::string_view set) {
  std::uint64_t found = 0;
  for (const char c : set) found |= equal_to(v, c);
  return found;
}

[[QVRLT_AVX512, gnu::always_inline]] inline std::uint64_t digits_of(__m512i v) {
  return equal_to(_mm512_or_si512(v, _mm512_set1_epi8(1)), DIGIT_ONE);
}

// Only counting asks for the masks whole: packing takes the digits' values from the row.
template <Openers OPENERS_ARE>
[[QVRLT_AVX512, gnu::always_inline]] inline BlockMasks classify_avx512(const unsigned char* p) {
  const __m512i v = load_block(p);
  BlockMasks m;
  m.digits = digits_of(v);
  m.newlines = equal_to(v, LINE_FEED);
  m.usable = m.digits | m.newlines | any_of(v, BLANKS);
  if constexpr (OPENERS_ARE == Openers::found) m.openers = any_of(v, OPENERS);
  return m;
}

[[QVRLT_AVX512, gnu::always_inline]] inline CommentMasks comments_avx512(__m512i v) {
  return {equal_to(v, LINE_COMMENT), equal_to(v, BLOCK_COMMENT)};
}

[[QVRLT_AVX512, gnu::always_inline]] inline CommentMasks comments_at(const unsigned char* p) {
  return comments_avx512(load_block(p));
}

// The bytes a run of blocks takes (digits, layout and the comment characters), told apart from every other by
// two lookups of a nibble each: each such byte has a bit of its own, set in the entry of its low nibble and
// in that of its high one, so that a byte is one of them when the two entries share a bit.
struct NibbleTables {
  alignas(16) char low[16];
  alignas(16) char high[16];
};

inline constexpr NibbleTables TAKEN_BYTES = [] {
  NibbleTables tables{};
  const char taken[] = {DIGIT_ZERO, DIGIT_ONE, LINE_FEED, BLANKS[0], BLANKS[1], LINE_COMMENT, BLOCK_COMMENT};
  for (unsigned i = 0; i < sizeof taken; ++i) {
    const auto c = static_cast<unsigned char>(taken[i]);
    tables.low[c & 0x0F] = static_cast<char>(tables.low[c & 0x0F] | 1 << i);
    tables.high[c >> 4] = static_cast<char>(tables.high[c >> 4] | 1 << i);
  }
  return tables;
}();

struct TakenBytes {
  __m512i low;
  __m512i high;
};

[[QVRLT_AVX512, gnu::always_inline]] inline TakenBytes taken_bytes() {
  // The masked form: the plain one leaves GCC 12 warning of an undefined register inside its header.
  return {_mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(TAKEN_BYTES.low))),
          _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(TAKEN_BYTES.high)))};
}

// The bytes of the block a run does not take: the stops.
[[QVRLT_AVX512, gnu::always_inline]] inline std::uint64_t stops_of(__m512i v, const TakenBytes& tables) {
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  const __m512i low = _mm512_shuffle_epi8(tables.low, _mm512_and_si512(v, nibble));
  const __m512i high = _mm512_shuffle_epi8(tables.high, _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble));
  return _cvtmask64_u64(_mm512_testn_epi8_mask(low, high));
}

// The digits of a run in reading order, one byte each ('0' or '1'); a block's digits are stored with one
// 64-byte store, so the row keeps a block's room beyond its length. The count is kept apart from the bytes,
// whose address the stores take: within one object it would go through memory every block.
struct DigitRow {
  static constexpr unsigned LENGTH = 2048;  // a multiple of 64, and written out when reached
  alignas(64) unsigned char digits[LENGTH + 64];
};

[[QVRLT_AVX512, gnu::always_inline]] inline void append_digits(DigitRow& row, unsigned& count, __m512i v,
                                                               std::uint64_t digits) {
  _mm512_storeu_si512(row.digits + count, _mm512_maskz_compress_epi8(_cvtu64_mask64(digits), v));
  count += bit_count(digits);
}

// The eight bytes that 64 digits spell: each group of eight reversed, so that the first digit becomes its
// byte's highest bit, then the digits' low bits taken as a mask.
[[QVRLT_AVX512, gnu::always_inline]] inline std::uint64_t bytes_of_digits(const unsigned char* digits) {
  const __m512i each_eight_reversed =
      _mm512_set_epi64(0x08090A0B0C0D0E0FLL, 0x0001020304050607LL, 0x08090A0B0C0D0E0FLL, 0x0001020304050607LL,
                       0x08090A0B0C0D0E0FLL, 0x0001020304050607LL, 0x08090A0B0C0D0E0FLL, 0x0001020304050607LL);
  const __m512i v = _mm512_shuffle_epi8(load_block(digits), each_eight_reversed);
  return _cvtmask64_u64(_mm512_test_epi8_mask(v, _mm512_set1_epi8(1)));
}

// Writes every whole 64 digits of the row as bytes and moves the rest to its start.
[[QVRLT_AVX512, gnu::always_inline]] inline void write_whole_rows(DigitRow& row, unsigned& count, PackedOutput& out) {
  const unsigned whole = count / 64;
  for (unsigned i = 0; i < whole; ++i) {
    const std::uint64_t bytes = bytes_of_digits(row.digits + 64 * i);
    std::memcpy(out.bytes + out.length, &bytes, 8);
    out.length += 8;
  }
  if (whole == 0) return;
  _mm512_store_si512(row.digits, load_block(row.digits + 64 * whole));
  count %= 64;
}

// Writes the whole bytes left in the row and returns the last few digits as the packer.
[[QVRLT_AVX512, gnu::always_inline]] inline PackerState finish_row(DigitRow& row, unsigned count, PackedOutput& out) {
  write_whole_rows(row, count, out);
  const std::uint64_t bytes = bytes_of_digits(row.digits);
  const unsigned whole = count / 8;
  std::memcpy(out.bytes + out.length, &bytes, whole);
  out.length += whole;
  PackerState packer{0, 0};
  for (unsigned i = 8 * whole; i < count; ++i) {
    packer.byte = static_cast<std::uint8_t>(packer.byte << 1 | (row.digits[i] & 1U));
    ++packer.position;
  }
  return packer;
}

[[gnu::always_inline]] inline unsigned start_row(DigitRow& row, PackerState packer) {
  for (unsigned i = 0; i < packer.position; ++i)
    row.digits[i] = static_cast<unsigned char>(DIGIT_ZERO | (packer.byte >> (packer.position - 1 - i) & 1U));
  return packer.position;
}

// The common block holds only digits and line feeds: a loop of its own keeps everything it counts in
// registers, its line feeds counted once, where it stops, as the bytes that were not digits.
[[QVRLT_AVX512, gnu::always_inline]] inline std::size_t append_plain_blocks(const unsigned char* data, std::size_t at,
                                                                            std::size_t limit, DigitRow& row,
                                                                            unsigned& count, PackedOutput& out,
                                                                            std::uint64_t& newlines) {
  const std::size_t start = at;
  std::size_t digits_taken = 0;
  while (at != limit) {
    const __m512i v = load_block(data + at);
    const std::uint64_t digits = digits_of(v);
    if ((digits | equal_to(v, LINE_FEED)) != ~0ULL) break;
    append_digits(row, count, v, digits);
    digits_taken += bit_count(digits);
    at += 64;
    if (count >= DigitRow::LENGTH) write_whole_rows(row, count, out);
  }
  newlines += at - start - digits_taken;
  return at;
}

}  // namespace

// The processor and the system run AVX-512 (`__builtin_cpu_supports` asks both), with what the walks use.
bool avx512_supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2") &&
         __builtin_cpu_supports("pclmul");
}

// Packs whole blocks while they hold only digits, layout and comments, and while the output has room for
// what the row will write; a buffer's last partial block goes to the scalar kernel.
[[QVRLT_AVX512]] void pack_digits_avx512(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer,
                                         PackedOutput& out) {
  if (skip_layout_to_stop(data, end, scan)) return;
  if (out.capacity - out.length < BLOCK_ROOM) return pack_digits_scalar(data, end, scan, packer, out);
  DigitRow row;
  unsigned count = start_row(row, packer);
  PackedOutput o = out;
  const std::size_t start = scan.next;
  std::size_t at = start;
  std::uint64_t newlines_read = 0;  // all of them, in comments too
  CommentState comment;
  unsigned stop = 64;
  const TakenBytes tables = taken_bytes();
  // The blocks' end moves on while the bytes written leave room for more blocks than it counted; the digits
  // in the row will write a byte for every eight.
  for (std::size_t limit; stop == 64 && (limit = blocks_end_of(at, end, o, o.length, count / 8)) != at;) {
    while (at != limit) {
      const __m512i v = load_block(data + at);
      const std::uint64_t digits = digits_of(v);
      const std::uint64_t newlines = equal_to(v, LINE_FEED);
      // A plain block outside comments: the blocks after it are likely plain too.
      if (comment.kind == OpenComment::none && (digits | newlines) == ~0ULL) {
        at = append_plain_blocks(data, at, limit, row, count, o, newlines_read);
        continue;
      }
      const BlockWalk walk =
          walk_block(comments_avx512(v), newlines, stops_of(v, tables), at, comment, odd_up_to_by_clmul);
      if (walk.stop != 64) [[unlikely]] {
        const std::uint64_t taken = before_bit(walk.stop);
        newlines_read += bit_count(newlines & taken);
        append_digits(row, count, v, digits & walk.outside & taken);
        stop = walk.stop;
        break;
      }
      newlines_read += bit_count(newlines);
      append_digits(row, count, v, digits & walk.outside);
      at += 64;
      if (count >= DigitRow::LENGTH) write_whole_rows(row, count, o);
    }
  }
  packer = finish_row(row, count, o);
  out = o;
  if (end_blocks(data, start, at, stop, comment, newlines_read, scan, classify_avx512<Openers::skipped>, comments_at))
    pack_digits_scalar(data, end, scan, packer, out);
}

[[QVRLT_AVX512]] std::uint64_t count_digits_avx512(const unsigned char* data, std::size_t end, Scan& scan) {
  return count_digits_blocks(data, end, scan, classify_avx512<Openers::found>, comments_at);
}

#endif
