// One 64-byte block of each block loop between llvm-mca's markers, for bench/mca.sh: the short path
// (digits and line feeds: test, extraction, packing) and a block with a "-" comment (classify, comments,
// the walk, packing). Compiled to assembly only, never run.
#if defined(__x86_64__)
#include "kernels/x86.cpp"
#define BLOCK_TARGET [[gnu::target("avx2,bmi,bmi2,popcnt,lzcnt"), gnu::always_inline]] inline
#define ENTRY_TARGET [[gnu::target("avx2,bmi,bmi2,popcnt,lzcnt")]]
#else
#include "kernels/arm64.cpp"
#define BLOCK_TARGET [[gnu::always_inline]] inline
#define ENTRY_TARGET
#endif

namespace {

// The constants a kernel keeps in registers across blocks, made before the region as its loop makes them.
#if defined(__x86_64__)
struct Constants {};
Constants constants() { return {}; }
BLOCK_TARGET PlainBlock plain(const unsigned char* p, Constants) { return plain_avx2(p); }
BLOCK_TARGET BlockMasks classify(const unsigned char* p, Constants) { return classify_avx2<Openers::skipped>(p); }
BLOCK_TARGET CommentMasks comments(const unsigned char* p, Constants) { return comments_avx2(p); }
BLOCK_TARGET std::uint64_t extract(std::uint64_t value, std::uint64_t mask) { return _pext_u64(value, mask); }
#else
BLOCK_TARGET PlainBlock plain(const unsigned char* p, const Constants c) {
  return plain_block(p, [&c](const unsigned char* q) { return classify_neon<Openers::skipped>(q, c); });
}
BLOCK_TARGET BlockMasks classify(const unsigned char* p, const Constants c) {
  return classify_neon<Openers::skipped>(p, c);
}
BLOCK_TARGET CommentMasks comments(const unsigned char* p, const Constants) { return comments_neon(p); }
BLOCK_TARGET std::uint64_t extract(std::uint64_t value, std::uint64_t mask) { return gather_bits_neon(value, mask); }
#endif

}  // namespace

// One block each, with no loop around it that the compiler could rotate across the markers.
// The short path's test is stored where the loop branches on it, so that the region stays one straight line.
ENTRY_TARGET void plain_block_once(const unsigned char* p, WordPacker& w, bool& plain_test) {
  const auto c = constants();
  asm volatile("# LLVM-MCA-BEGIN plain");
  const PlainBlock b = plain(p, c);
  plain_test = b.plain;
  push_bits(w, extract(b.low_bits, b.digits), bit_count(b.digits));
  asm volatile("# LLVM-MCA-END plain");
}

ENTRY_TARGET void commented_block_once(const unsigned char* data, std::size_t at, std::uint64_t& newlines_read,
                                       WordPacker& w, CommentState& comment) {
  const auto c = constants();
  asm volatile("# LLVM-MCA-BEGIN commented");
  const BlockMasks m = classify(data + at, c);
  const CommentMasks cm = comments(data + at, c);
  // The path of a block whose comments are all "-" comments: llvm-mca would add up every path of walk_block.
  const BlockWalk walk = walk_dashes(cm.dashes, m.newlines, ~m.usable & ~(cm.dashes | cm.hashes), at, comment);
  const std::uint64_t taken = walk.stop == 64 ? ~0ULL : before_bit(walk.stop);
  newlines_read += bit_count(m.newlines & taken);
  const std::uint64_t digits = m.digits & walk.outside & taken;
  push_bits(w, extract(m.low_bits, digits), bit_count(digits));
  asm volatile("# LLVM-MCA-END commented");
}
