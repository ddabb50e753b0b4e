// How a run of blocks reads the comments in a block: from masks of its comment characters, line feeds and
// stops, the bytes outside comments and what is still open at its end.
#pragma once

#include <bit>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kernels/kernels.h"
#include "kernels/packing.h"

// Bit i: whether an odd number of the bits up to i are set, by doubling shifts.
constexpr std::uint64_t odd_up_to_by_shifts(std::uint64_t bits) {
  for (unsigned step = 1; step < 64; step <<= 1) bits ^= bits << step;
  return bits;
}

#if defined(__x86_64__)
// The same by one carry-less multiply, for the kernels whose processors have one.
[[gnu::target("pclmul"), gnu::always_inline]] inline std::uint64_t odd_up_to_by_clmul(std::uint64_t bits) {
  return static_cast<std::uint64_t>(
      _mm_cvtsi128_si64(_mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_set1_epi8(-1), 0)));
}
#endif

// The comment characters of a block, asked for only when a block holds something besides digits and layout.
struct CommentMasks {
  std::uint64_t dashes = 0;  // line comments
  std::uint64_t hashes = 0;  // block comments, opening or closing
};

// Bytes from bit `from` on, and bytes before bit `to`.
constexpr std::uint64_t from_bit(unsigned from) { return from >= 64 ? 0 : ~0ULL << from; }
constexpr std::uint64_t before_bit(unsigned to) { return to == 0 ? 0 : ~0ULL >> (64 - to); }

// The comment a walk event by event is inside of: its kind, and where it opened.
struct OpenComment {
  enum Kind : unsigned char { none, dash, hash } kind = none;  // a "-" or a "#" comment
  std::size_t opener = 0;
};

// What a block holds outside comments, and where the run stops in it (64: it goes on).
struct BlockWalk {
  std::uint64_t outside = 0;
  unsigned stop = 64;
};

// Follows the comments through one block as the per-character path would read them: a "-" comment ends
// with its line feed, a "#" comment with the next "#"; a stop outside a comment ends the run. For a block
// that mixes both kinds, where a "#" inside a "-" comment, or the other way round, means nothing.
[[gnu::always_inline]] inline BlockWalk walk_comments(const CommentMasks c, std::uint64_t newlines, std::uint64_t stops,
                                                      std::size_t at, OpenComment& comment) {
  BlockWalk walk;
  unsigned from = 0;
  for (;;) {
    if (comment.kind != OpenComment::none) {
      const std::uint64_t ends = (comment.kind == OpenComment::dash ? newlines : c.hashes) & from_bit(from);
      if (ends == 0) return walk;
      from = static_cast<unsigned>(std::countr_zero(ends)) + 1;
      comment.kind = OpenComment::none;
      if (from == 64) return walk;
    }
    const std::uint64_t events = (c.dashes | c.hashes | stops) & from_bit(from);
    if (events == 0) {
      walk.outside |= from_bit(from);
      return walk;
    }
    const unsigned first = static_cast<unsigned>(std::countr_zero(events));
    walk.outside |= from_bit(from) & before_bit(first);
    const std::uint64_t bit = 1ULL << first;
    if ((stops & bit) != 0) {
      walk.stop = first;
      return walk;
    }
    comment = {(c.dashes & bit) != 0 ? OpenComment::dash : OpenComment::hash, at + first};
    from = first + 1;
  }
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

// A block whose comments are all "-" comments: every byte from the first dash of a line up to its line
// feed is inside. Adding the dashes to the mask of bytes that are not line feeds carries from each line's
// first dash up to its line feed, so the bits that change are exactly those bytes, less later dashes; no
// branch depends on where the comments end.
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

// A block whose comments are all "#" comments: a byte is inside when an odd number of "#" lie at or before
// it, and the closing "#" belongs to its comment too.
template <typename OddUpTo>
[[gnu::always_inline]] inline BlockWalk walk_hashes(std::uint64_t hashes, std::uint64_t stops, CommentState& comment,
                                                    OddUpTo odd_up_to) {
  const std::uint64_t open_before = comment.kind == OpenComment::hash ? ~0ULL : 0;
  // With at most two "#", as in most blocks, the odd bytes run from the first up to the second: one
  // subtraction, cheaper than a trip through a vector register.
  const std::uint64_t first = hashes & (0 - hashes);
  const std::uint64_t others = hashes ^ first;
  const std::uint64_t odd = ((others & (others - 1)) == 0 ? others - first : odd_up_to(hashes)) ^ open_before;
  const std::uint64_t inside = odd | hashes;
  if (const std::uint64_t outside_stops = stops & ~inside; outside_stops != 0)
    return {~inside, static_cast<unsigned>(std::countr_zero(outside_stops))};
  comment.kind = (odd >> 63) != 0 ? OpenComment::hash : OpenComment::none;
  return {~inside, 64};
}

// A block with blanks, comments or a stop; one that mixes both kinds of comment is walked event by event.
template <typename OddUpTo>
[[gnu::always_inline]] inline BlockWalk walk_block(CommentMasks c, std::uint64_t newlines, std::uint64_t stops,
                                                   std::size_t at, CommentState& comment, OddUpTo odd_up_to) {
  if (c.hashes == 0 && comment.kind != OpenComment::hash) return walk_dashes(c.dashes, newlines, stops, at, comment);
  if (c.dashes == 0 && comment.kind != OpenComment::dash) return walk_hashes(c.hashes, stops, comment, odd_up_to);
  OpenComment open{comment.kind, comment.opener};
  const BlockWalk walk = walk_comments(c, newlines, stops, at, open);
  // A comment open before the block and still open keeps the opener as the blocks found it.
  if (open.opener != comment.opener) comment.how = Opener::found;
  comment.kind = open.kind;
  comment.opener = open.opener;
  return walk;
}
