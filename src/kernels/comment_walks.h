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

// The comment a bulk run is inside of, carried from block to block, and what the run had counted when it
// opened: a comment still open at the end of the buffer goes back to the per-character path, which reads on.
struct OpenComment {
  enum Kind : unsigned char { none, dash, hash } kind = none;  // a "-" or a "#" comment
  std::size_t opener = 0;
  Scan before{0};
};

// What a block holds outside comments, and where the run stops in it (64: it goes on).
struct BlockWalk {
  std::uint64_t outside = 0;
  unsigned stop = 64;
};

// Notes that a comment opened at bit `first` of the block at `at`, with what the run had counted then.
[[gnu::always_inline]] inline void open_comment(OpenComment& comment, OpenComment::Kind kind, unsigned first,
                                                std::uint64_t newlines, std::size_t at, const Scan& scan) {
  comment.kind = kind;
  comment.opener = at + first;
  comment.before = scan;
  const std::uint64_t earlier_newlines = newlines & before_bit(first);
  comment.before.newlines += bit_count(earlier_newlines);
  if (earlier_newlines != 0)
    comment.before.last_newline = at + 63 - static_cast<unsigned>(std::countl_zero(earlier_newlines));
}

// The bytes of the block inside comments and what is still open at its end, where the result does not
// depend on the order of events. With only "-" comments: every byte from the first dash of a line up to
// its line feed. Adding the dashes to the mask of bytes that are not line feeds carries from each line's
// first dash up to its line feed, so the bits that change are exactly those bytes, less later dashes.
[[gnu::always_inline]] inline BlockWalk walk_line_comments(std::uint64_t dashes, std::uint64_t newlines,
                                                           std::uint64_t stops, std::size_t at, const Scan& scan,
                                                           OpenComment& comment) {
  const bool open_before = comment.kind == OpenComment::dash;
  const std::uint64_t starts = dashes | (open_before ? 1U : 0U);
  const std::uint64_t not_newlines = ~newlines;
  const std::uint64_t inside = ((not_newlines + starts) ^ not_newlines) | starts;
  BlockWalk walk{~inside, 64};
  const std::uint64_t outside_stops = stops & ~inside;
  if (outside_stops != 0) {
    walk.stop = static_cast<unsigned>(std::countr_zero(outside_stops));
    return walk;
  }
  if ((inside & ~newlines) >> 63 == 0) {
    comment.kind = OpenComment::none;
    return walk;
  }
  // Open at the end: the comment began before the block if no line feed ended it here, else at the first
  // dash after the last line feed.
  if (open_before && newlines == 0) return walk;
  const unsigned line_start = newlines == 0 ? 0 : 64 - static_cast<unsigned>(std::countl_zero(newlines));
  const std::uint64_t openers = dashes & from_bit(line_start);
  open_comment(comment, OpenComment::dash, static_cast<unsigned>(std::countr_zero(openers)), newlines, at, scan);
  return walk;
}

// The same with only "#" comments: a byte is inside when an odd number of "#" lie at or before it, and
// the closing "#" belongs to its comment too.
[[gnu::always_inline]] inline BlockWalk walk_block_comments(std::uint64_t hashes, std::uint64_t newlines,
                                                            std::uint64_t stops, std::size_t at, const Scan& scan,
                                                            OpenComment& comment) {
  const bool open_before = comment.kind == OpenComment::hash;
  // With at most two "#", the odd bytes run from the first up to the second: one subtraction.
  const std::uint64_t first = hashes & (0 - hashes);
  const std::uint64_t others = hashes ^ first;
  std::uint64_t odd = others - first;
  if ((others & (others - 1)) != 0) {
    odd = odd_up_to_by_shifts(hashes);
  }
  if (open_before) odd = ~odd;
  const std::uint64_t inside = odd | hashes;
  BlockWalk walk{~inside, 64};
  const std::uint64_t outside_stops = stops & ~inside;
  if (outside_stops != 0) {
    walk.stop = static_cast<unsigned>(std::countr_zero(outside_stops));
    return walk;
  }
  if (odd >> 63 == 0) {
    comment.kind = OpenComment::none;
    return walk;
  }
  // Open at the end: the comment began at the last "#" with an odd count, or before the block.
  const std::uint64_t openers = hashes & odd;
  if (openers != 0)
    open_comment(comment, OpenComment::hash, 63 - static_cast<unsigned>(std::countl_zero(openers)), newlines, at, scan);
  return walk;
}

// Follows the comments through one block as the per-character path would read them: a "-" comment ends
// with its line feed, a "#" comment with the next "#"; a stop outside a comment ends the run. `special`
// is the comment openers and the stops together.
[[gnu::always_inline]] inline BlockWalk walk_comments(const CommentMasks c, std::uint64_t newlines,
                                                      std::uint64_t special, std::size_t at, const Scan& scan,
                                                      OpenComment& comment) {
  const std::uint64_t stops = special & ~(c.dashes | c.hashes);
  // A "#" inside a "-" comment, or the other way round, means nothing: only a mixed block needs the walk
  // event by event.
  if (c.hashes == 0 && comment.kind != OpenComment::hash)
    return walk_line_comments(c.dashes, newlines, stops, at, scan, comment);
  if (c.dashes == 0 && comment.kind != OpenComment::dash)
    return walk_block_comments(c.hashes, newlines, stops, at, scan, comment);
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
    open_comment(comment, (c.dashes & bit) != 0 ? OpenComment::dash : OpenComment::hash, first, newlines, at, scan);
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

// A block whose comments are all "#" comments, as walk_block_comments reads it.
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
  OpenComment open{comment.kind, comment.opener, Scan{0}};
  const BlockWalk walk = walk_comments(c, newlines, stops | c.dashes | c.hashes, at, Scan{0}, open);
  // A comment open before the block and still open keeps the opener as the blocks found it.
  if (open.opener != comment.opener) comment.how = Opener::found;
  comment.kind = open.kind;
  comment.opener = open.opener;
  return walk;
}
