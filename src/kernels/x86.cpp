// The x86-64 kernels: one classify step per instruction set, and the entries that carry its target.
#if defined(__x86_64__)

#include <immintrin.h>

#include "kernels/blocks.h"
#include "notation.h"

namespace {

// SSE2 is part of x86-64: its kernel runs everywhere and needs no target.

[[gnu::always_inline]] inline __m128i any_of_sse2(__m128i v, std::string_view set) {
  // An empty set leaves the zero vector, which matches nothing; otherwise each character of the
  // set costs one compare and one OR.
  __m128i found = _mm_setzero_si128();
  for (const char c : set) found = _mm_or_si128(found, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
  return found;
}

// Bit i is the top bit of byte i. The result is 64 bits wide so that a caller can shift it up to
// any quarter of a block's mask.
[[gnu::always_inline]] inline std::uint64_t bits_sse2(__m128i v) {
  return static_cast<std::uint16_t>(_mm_movemask_epi8(v));
}

// Builds a block's masks from four loads of 16 bytes, bit i for byte i. It reads p[0] to p[63], so
// a whole block must be readable there. The quarters are ORed in, which relies on the masks of a
// new BlockMasks starting at zero.
template <Openers OPENERS_ARE>
[[gnu::always_inline]] inline BlockMasks classify_sse2(const unsigned char* p) {
  BlockMasks m;
  for (int quarter = 0; quarter < 4; ++quarter) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * quarter));
    // Setting bit 0 turns "0" (0x30) into "1" (0x31) and leaves "1" as it is, so one compare finds
    // both digits.
    const __m128i digit = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8(DIGIT_ONE));
    const __m128i newline = _mm_cmpeq_epi8(v, _mm_set1_epi8(LINE_FEED));
    const __m128i usable = _mm_or_si128(_mm_or_si128(digit, newline), any_of_sse2(v, BLANKS));
    const int shift = 16 * quarter;
    m.digits |= bits_sse2(digit) << shift;
    m.newlines |= bits_sse2(newline) << shift;
    m.usable |= bits_sse2(usable) << shift;
    // SSE2 has no shift of single bytes. In 16-bit lanes a shift by 7 still takes each byte's bit
    // 0 to its own top bit, and what spills over from the lower byte lands below that bit, where
    // movemask does not look. Odd bytes that are not digits set their bit too, so these bits are
    // digit values only under the digits mask.
    m.low_bits |= bits_sse2(_mm_slli_epi16(v, 7)) << shift;
    // With Openers::skipped these compares are not compiled in, so an openers mask left untouched
    // does not mean that the block has none.
    if constexpr (OPENERS_ARE == Openers::found) m.openers |= bits_sse2(any_of_sse2(v, OPENERS)) << shift;
  }
  return m;
}

// Marks the two characters wherever they stand; whether one opens a comment, ends it or lies
// inside another is not settled here.
[[gnu::always_inline]] inline CommentMasks comments_sse2(const unsigned char* p) {
  CommentMasks c;
  for (int quarter = 0; quarter < 4; ++quarter) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * quarter));
    const int shift = 16 * quarter;
    c.dashes |= bits_sse2(_mm_cmpeq_epi8(v, _mm_set1_epi8(LINE_COMMENT))) << shift;
    c.hashes |= bits_sse2(_mm_cmpeq_epi8(v, _mm_set1_epi8(BLOCK_COMMENT))) << shift;
  }
  return c;
}

// The lookup of plain_avx2 needs a byte shuffle that SSE2 lacks, so the short path gets the
// ordinary classify step here.
[[gnu::always_inline]] inline PlainBlock plain_sse2(const unsigned char* p) {
  return plain_block(p, classify_sse2<Openers::skipped>);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i any_of_avx2(__m256i v, std::string_view set) {
  __m256i found = _mm256_setzero_si256();
  for (const char c : set) found = _mm256_or_si256(found, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)));
  return found;
}

[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t bits_avx2(__m256i v) {
  // movemask returns an int, negative when byte 31 has its top bit set. Without the unsigned cast,
  // widening would copy that sign into bits 32 to 63 and spoil the other half's part of the mask.
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

// Gives the same masks as classify_sse2, from two halves of 32 bytes; a change to what counts as
// usable has to be made in both.
template <Openers OPENERS_ARE>
[[gnu::target("avx2"), gnu::always_inline]] inline BlockMasks classify_avx2(const unsigned char* p) {
  BlockMasks m;
  for (int half = 0; half < 2; ++half) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
    const __m256i digit = _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(1)), _mm256_set1_epi8(DIGIT_ONE));
    const __m256i newline = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(LINE_FEED));
    const __m256i usable = _mm256_or_si256(_mm256_or_si256(digit, newline), any_of_avx2(v, BLANKS));
    const int shift = 32 * half;
    m.digits |= bits_avx2(digit) << shift;
    m.newlines |= bits_avx2(newline) << shift;
    m.usable |= bits_avx2(usable) << shift;
    m.low_bits |= bits_avx2(_mm256_slli_epi16(v, 7)) << shift;
    if constexpr (OPENERS_ARE == Openers::found) m.openers |= bits_avx2(any_of_avx2(v, OPENERS)) << shift;
  }
  return m;
}

// The first vector holds bytes 0 to 31 of the block and so fills the low half of the mask.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t block_bits_avx2(__m256i first, __m256i second) {
  return bits_avx2(first) | bits_avx2(second) << 32;
}

// Entry i: the one character of the short path (a digit or a line feed) whose low four bits are i, or a
// byte that no byte with those low bits equals; lookups of bytes above 0x7F give 0, equal to none of them.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i short_path_characters() {
  const auto entry = [](int i) {
    for (const char c : {DIGIT_ZERO, DIGIT_ONE, LINE_FEED})
      if ((c & 0x0F) == i) return static_cast<char>(c);
    // For example, byte 0x35 looks up entry 5 and gets 0x80, which differs from it, so the block
    // fails the test; byte 0x80 itself looks up 0 and fails as well.
    return static_cast<char>(0x80);
  };
  // The sixteen entries are given twice because the AVX2 shuffle looks up each 128-bit lane in
  // that lane's own half of the table.
  return _mm256_setr_epi8(entry(0), entry(1), entry(2), entry(3), entry(4), entry(5), entry(6), entry(7), entry(8),
                          entry(9), entry(10), entry(11), entry(12), entry(13), entry(14), entry(15), entry(0),
                          entry(1), entry(2), entry(3), entry(4), entry(5), entry(6), entry(7), entry(8), entry(9),
                          entry(10), entry(11), entry(12), entry(13), entry(14), entry(15));
}

// Digits and line feeds differ in bit 4, so that bit is the digit mask once the lookup has passed the block.
static_assert((DIGIT_ZERO & 0x10) != 0 && (DIGIT_ONE & 0x10) != 0 && (LINE_FEED & 0x10) == 0);

// The digit mask and the low bits are computed without a test of each byte, so they hold only when
// the last value returned is true. A blank makes it false, though classify_avx2 counts blanks as
// usable.
[[gnu::target("avx2"), gnu::always_inline]] inline PlainBlock plain_avx2(const unsigned char* p) {
  const __m256i table = short_path_characters();
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  // A byte passes when the lookup returns the byte itself: "1" (0x31) finds 0x31 in entry 1, while
  // "A" (0x41) finds the same 0x31 and fails. The AND merges byte i with byte 32 + i, enough to
  // tell whether the whole block passed but not which byte failed.
  const __m256i known = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, first), first),
                                         _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, second), second));
  // A shift by 3 takes bit 4 to the top of its byte, giving the digit mask; a shift by 7 does the
  // same for bit 0, the digit's value.
  return {block_bits_avx2(_mm256_slli_epi16(first, 3), _mm256_slli_epi16(second, 3)),
          block_bits_avx2(_mm256_slli_epi16(first, 7), _mm256_slli_epi16(second, 7)), bits_avx2(known) == 0xFFFFFFFF};
}

[[gnu::target("avx2"), gnu::always_inline]] inline CommentMasks comments_avx2(const unsigned char* p) {
  CommentMasks c;
  for (int half = 0; half < 2; ++half) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
    const int shift = 32 * half;
    c.dashes |= bits_avx2(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(LINE_COMMENT))) << shift;
    c.hashes |= bits_avx2(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(BLOCK_COMMENT))) << shift;
  }
  return c;
}

// Packs the bits of value that lie under mask together from bit 0 up: value 0b1010 under mask
// 0b0110 gives 0b01. gather_bits_by_table returns the same, so either can be handed to the block
// loop.
[[gnu::target("bmi2"), gnu::always_inline]] inline std::uint64_t gather_bits_by_pext(std::uint64_t value,
                                                                                     std::uint64_t mask) {
  return _pext_u64(value, mask);
}

// The bits of each byte reversed by two lookups of a nibble each.
[[gnu::target("avx2")]] void reverse_bits_in_vectors(unsigned char* bytes, std::size_t length) {
  // Entry n is the nibble n reversed, such as 8 for 1 and 12 for 3, repeated for the second lane.
  const __m256i reversed_nibbles = _mm256_setr_epi8(0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15, 0, 8, 4, 12,
                                                    2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15);
  const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
  std::size_t i = 0;
  for (; length - i >= 32; i += 32) {
    auto* at = reinterpret_cast<__m256i*>(bytes + i);
    const __m256i v = _mm256_loadu_si256(at);
    const __m256i low = _mm256_shuffle_epi8(reversed_nibbles, _mm256_and_si256(v, low_nibbles));
    // The 16-bit shift drags in bits of the neighbouring byte; the mask removes them, and keeps
    // the index below 16 as the lookup needs.
    const __m256i high = _mm256_shuffle_epi8(reversed_nibbles, _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibbles));
    // The reversed halves also trade places: 0x12 has low nibble 2, giving 4, and high nibble 1,
    // giving 8, which makes 0x48.
    _mm256_storeu_si256(at, _mm256_or_si256(_mm256_slli_epi16(low, 4), high));
  }
  // Fewer than 32 bytes remain, possibly none.
  reverse_bits_in_bytes(bytes + i, length - i);
}

// A short run between constructs packs a byte or two: those need no call.
[[gnu::target("avx2"), gnu::always_inline]] inline void reverse_bits_avx2(unsigned char* bytes, std::size_t length) {
  if (length < 32) [[likely]] {
    for (std::size_t i = 0; i < length; ++i) bytes[i] = REVERSED_BYTES[bytes[i]];
    return;
  }
  reverse_bits_in_vectors(bytes, length);
}

bool cpu_supports_avx2() {
  // The feature data must be filled in before it is asked for, which matters if this runs ahead of
  // the runtime's own constructors; a repeated call does no harm.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace

// Every processor with AVX2 has the carry-less multiply the walks use, but a hypervisor may hide it.
bool avx2_supported() { return cpu_supports_avx2() && __builtin_cpu_supports("pclmul"); }

// avx2_supported() stands first because it also initializes the feature data that the second test
// reads.
bool avx2_bmi2_supported() { return avx2_supported() && __builtin_cpu_supports("bmi2"); }

// pext is microcoded, and slower than the table, on AMD processors before Zen 3 (family 0x19).
bool pext_is_fast() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __asm__("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(0));
  const bool amd = ebx == 0x68747541;  // "Auth"enticAMD
  if (!amd) return true;
  __asm__("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(1));
  // The family is the base field plus the extended one: 0xF + 0xA = 0x19 for Zen 3, but 0xF + 0x8
  // = 0x17 for Zen 2, which gets the table.
  const unsigned family = ((eax >> 8) & 0xF) + ((eax >> 20) & 0xFF);
  return family >= 0x19;
}

// Each entry carries the instruction sets its classify step and extraction need, so that they inline into it.

void pack_digits_sse2(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer, PackedOutput& out) {
  // Packing needs no openers mask, hence Openers::skipped. The carry-less multiply that the AVX2
  // entries pass last is not part of SSE2, so it is left out here.
  pack_digits_blocks(data, end, scan, packer, out, plain_sse2, classify_sse2<Openers::skipped>, comments_sse2,
                     gather_bits_by_table, reverse_bits_in_bytes);
}

// Call it only where avx2_supported() holds; gathering by table keeps it free of BMI2.
[[gnu::target("avx2,pclmul,popcnt,lzcnt")]] void pack_digits_avx2_table(const unsigned char* data, std::size_t end,
                                                                        Scan& scan, PackerState& packer,
                                                                        PackedOutput& out) {
  pack_digits_blocks(data, end, scan, packer, out, plain_avx2, classify_avx2<Openers::skipped>, comments_avx2,
                     gather_bits_by_table, reverse_bits_avx2, odd_up_to_by_clmul);
}

// Needs avx2_bmi2_supported(); pext_is_fast() tells only whether it is worth choosing, not whether
// it can run.
[[gnu::target("avx2,bmi,bmi2,pclmul,popcnt,lzcnt")]] void pack_digits_avx2_pext(const unsigned char* data,
                                                                                std::size_t end, Scan& scan,
                                                                                PackerState& packer,
                                                                                PackedOutput& out) {
  pack_digits_blocks(data, end, scan, packer, out, plain_avx2, classify_avx2<Openers::skipped>, comments_avx2,
                     gather_bits_by_pext, reverse_bits_avx2, odd_up_to_by_clmul);
}

// Counting wants the openers mask, as in count_digits_scalar, where an opener is what stops the
// run. It stores no bits, so it takes neither a gather nor a reversal.
std::uint64_t count_digits_sse2(const unsigned char* data, std::size_t end, Scan& scan) {
  return count_digits_blocks(data, end, scan, classify_sse2<Openers::found>, comments_sse2);
}

[[gnu::target("avx2,popcnt,lzcnt")]] std::uint64_t count_digits_avx2(const unsigned char* data, std::size_t end,
                                                                     Scan& scan) {
  return count_digits_blocks(data, end, scan, classify_avx2<Openers::found>, comments_avx2);
}

#endif
