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

// Where the blocks from `at` must end: at the end of the data, or where the output could run out of room,
// a block spelling 8 bytes at most. Writing the row out keeps the bytes it will spell the same.
[[gnu::always_inline]] inline std::size_t blocks_end(std::size_t at, std::size_t end, const PackedOutput& out,
                                                     unsigned count) {
  const std::size_t blocks = (out.capacity - out.length - count / 8 - BLOCK_ROOM) / 8;
  return at + 64 * std::min(blocks, (end - at) / 64);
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

// Where the comment open at the end of the blocks began, worked out only then: tracking it block by block
// would cost more than the rest of the walk. A "#" comment began at the last "#", since any "#" after its
// opener would have closed it. A "-" comment began in the block told here: found there by the walk of a
// block that mixes both kinds, or, in a block of "-" comments alone, at the first dash after its last line
// feed.
enum class Opener : unsigned char { found, first_dash_on_last_line };

struct CommentState {
  OpenComment::Kind kind = OpenComment::none;
  std::size_t opener = 0;  // of a "-" comment: the opener, or the block it is in
  Opener how = Opener::found;
};

// A block whose comments are all "-" comments, as walk_line_comments reads it, without a branch on where
// its comments end.
[[gnu::always_inline]] inline BlockWalk walk_dashes(std::uint64_t dashes, std::uint64_t newlines, std::uint64_t stops,
                                                    std::size_t at, CommentState& comment) {
  const bool open_before = comment.kind == OpenComment::dash;
  const std::uint64_t starts = dashes | (open_before ? 1U : 0U);
  const std::uint64_t not_newlines = ~newlines;
  const std::uint64_t inside = ((not_newlines + starts) ^ not_newlines) | starts;
  if (const std::uint64_t outside_stops = stops & ~inside; outside_stops != 0)
    return {~inside, static_cast<unsigned>(std::countr_zero(outside_stops))};
  const bool still_open = ((inside & not_newlines) >> 63) != 0;
  // A comment open at the end opened at the first dash after the last line feed, unless no line feed
  // ended the one open before the block.
  const bool renewed = still_open && (newlines != 0 || !open_before);
  comment.opener = renewed ? at : comment.opener;
  comment.how = renewed ? Opener::first_dash_on_last_line : comment.how;
  comment.kind = still_open ? OpenComment::dash : OpenComment::none;
  return {~inside, 64};
}

// Bit i: whether an odd number of the bits up to i are set, by one carry-less multiply.
[[gnu::target("pclmul"), gnu::always_inline]] inline std::uint64_t odd_up_to(std::uint64_t bits) {
  return static_cast<std::uint64_t>(
      _mm_cvtsi128_si64(_mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_set1_epi8(-1), 0)));
}

// A block whose comments are all "#" comments, as walk_block_comments reads it.
[[gnu::target("pclmul"), gnu::always_inline]] inline BlockWalk walk_hashes(std::uint64_t hashes, std::uint64_t stops,
                                                                           CommentState& comment) {
  const std::uint64_t open_before = comment.kind == OpenComment::hash ? ~0ULL : 0;
  const std::uint64_t odd = odd_up_to(hashes) ^ open_before;
  const std::uint64_t inside = odd | hashes;
  if (const std::uint64_t outside_stops = stops & ~inside; outside_stops != 0)
    return {~inside, static_cast<unsigned>(std::countr_zero(outside_stops))};
  comment.kind = (odd >> 63) != 0 ? OpenComment::hash : OpenComment::none;
  return {~inside, 64};
}

// A block with blanks, comments or a stop; one that mixes both kinds of comment is walked event by event.
[[gnu::target("pclmul"), gnu::always_inline]] inline BlockWalk walk_block(CommentMasks c, std::uint64_t newlines,
                                                                          std::uint64_t stops, std::size_t at,
                                                                          CommentState& comment) {
  if (c.hashes == 0 && comment.kind != OpenComment::hash) return walk_dashes(c.dashes, newlines, stops, at, comment);
  if (c.dashes == 0 && comment.kind != OpenComment::dash) return walk_hashes(c.hashes, stops, comment);
  OpenComment open{comment.kind, comment.opener, Scan{0}};
  const BlockWalk walk = walk_comments(c, newlines, stops | c.dashes | c.hashes, at, Scan{0}, open);
  // A comment open before the block and still open keeps the opener as the blocks found it.
  if (open.opener != comment.opener) comment.how = Opener::found;
  comment.kind = open.kind;
  comment.opener = open.opener;
  return walk;
}

// The opener of the comment open where the blocks from `start` end, at `end`. A dash comment's found already
// may stand anywhere, up to the blocks' last byte: its place is no block to read.
[[QVRLT_AVX512]] std::size_t opener_of(const unsigned char* data, std::size_t start, std::size_t end,
                                       const CommentState& comment) {
  if (comment.kind == OpenComment::hash) {
    const void* last = ::memrchr(data + start, BLOCK_COMMENT, end - start);
    return static_cast<std::size_t>(static_cast<const unsigned char*>(last) - data);
  }
  if (comment.how == Opener::found) return comment.opener;
  const __m512i v = load_block(data + comment.opener);
  const unsigned line_start = 64 - static_cast<unsigned>(std::countl_zero(equal_to(v, LINE_FEED)));
  return comment.opener + static_cast<unsigned>(std::countr_zero(equal_to(v, LINE_COMMENT) & from_bit(line_start)));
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
  const std::size_t limit = blocks_end(at, end, o, count);
  const TakenBytes tables = taken_bytes();
  while (at != limit) {
    const __m512i v = load_block(data + at);
    const std::uint64_t digits = digits_of(v);
    const std::uint64_t newlines = equal_to(v, LINE_FEED);
    // A plain block outside comments: the blocks after it are likely plain too.
    if (comment.kind == OpenComment::none && (digits | newlines) == ~0ULL) {
      at = append_plain_blocks(data, at, limit, row, count, o, newlines_read);
      continue;
    }
    const CommentMasks comments = comments_avx512(v);
    const BlockWalk walk = walk_block(comments, newlines, stops_of(v, tables), at, comment);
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
  packer = finish_row(row, count, o);
  out = o;
  // A comment still open is read again from its opener; after a stop, none is.
  std::size_t next = at + (stop == 64 ? 0 : stop);
  const bool comment_left = stop == 64 && comment.kind != OpenComment::none;
  if (comment_left) {
    next = opener_of(data, start, at, comment);
    newlines_read -= static_cast<std::uint64_t>(std::count(data + next, data + at, LINE_FEED));
  }
  scan.next = next;
  if (newlines_read != 0) {
    scan.newlines += static_cast<std::int64_t>(newlines_read);
    const void* last = ::memrchr(data + start, LINE_FEED, next - start);
    scan.last_newline = static_cast<std::size_t>(static_cast<const unsigned char*>(last) - data);
  }
  if (stop == 64 && !comment_left) pack_digits_scalar(data, end, scan, packer, out);
}

[[QVRLT_AVX512]] std::uint64_t count_digits_avx512(const unsigned char* data, std::size_t end, Scan& scan) {
  return count_digits_blocks(data, end, scan, classify_avx512<Openers::found>, comments_at);
}

#endif
