// The body of each block loop between llvm-mca's markers, for bench/mca.sh: the short path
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
BLOCK_TARGET PlainBlock plain(const unsigned char* p, const Constants& c) {
  return plain_block(p, [&c](const unsigned char* q) { return classify_neon<Openers::skipped>(q, c); });
}
BLOCK_TARGET BlockMasks classify(const unsigned char* p, const Constants& c) {
  return classify_neon<Openers::skipped>(p, c);
}
BLOCK_TARGET CommentMasks comments(const unsigned char* p, const Constants&) { return comments_neon(p); }
BLOCK_TARGET std::uint64_t extract(std::uint64_t value, std::uint64_t mask) { return gather_bits_neon(value, mask); }
#endif

}  // namespace

// Each region is the body of a loop over blocks, as in the kernel, so that the constants, the packer and
// the comment state are kept from one block to the next; the loop's own increment and branch
// fall outside it.
// The kernel's branches out of the loop are tests gathered here instead, so that each region stays one
// straight line.
ENTRY_TARGET bool plain_blocks(const unsigned char* data, std::size_t blocks, WordPacker& packer) {
  const auto c = constants();
  WordPacker w = packer;
  bool plain_all = true;
  for (std::size_t at = 0; at != 64 * blocks; at += 64) {
    asm volatile("# LLVM-MCA-BEGIN plain");
    const PlainBlock b = plain(data + at, c);
    plain_all &= b.plain;
    push_bits(w, extract(b.low_bits, b.digits), bit_count(b.digits));
    asm volatile("# LLVM-MCA-END plain");
  }
  packer = w;
  return plain_all;
}

// Its blocks kept in source order: GCC would otherwise move the region's end before its beginning.
[[gnu::optimize("no-reorder-blocks")]] ENTRY_TARGET bool commented_blocks(const unsigned char* data, std::size_t blocks,
                                                                          std::uint64_t& newlines, WordPacker& packer,
                                                                          CommentState& state) {
  const auto c = constants();
  WordPacker w = packer;
  CommentState comment = state;
  std::uint64_t newlines_read = 0;
  bool stopped = false;
  for (std::size_t at = 0; at != 64 * blocks; at += 64) {
    asm volatile("# LLVM-MCA-BEGIN commented");
    const BlockMasks m = classify(data + at, c);
    const CommentMasks cm = comments(data + at, c);
    // The path of a block whose comments are all "-" comments: llvm-mca would add up every path of walk_block.
    const BlockWalk walk = walk_dashes(cm.dashes, m.newlines, ~m.usable & ~(cm.dashes | cm.hashes), at, comment);
    stopped |= walk.stop != 64;
    newlines_read += bit_count(m.newlines);
    const std::uint64_t digits = m.digits & walk.outside;
    push_bits(w, extract(m.low_bits, digits), bit_count(digits));
    asm volatile("# LLVM-MCA-END commented");
  }
  packer = w;
  state = comment;
  newlines = newlines_read;
  return stopped;
}
