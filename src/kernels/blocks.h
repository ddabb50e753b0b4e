// The 64-byte block bookkeeping every SIMD kernel shares: an instruction set only supplies the masks.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "kernels/kernels.h"
#include "kernels/packing.h"
#include "notation.h"

// Masks of one 64-byte block, bit i for byte i, as a classify step returns them.
struct BlockMasks {
  std::uint64_t digits = 0;
  std::uint64_t newlines = 0;
  std::uint64_t usable = 0;  // digits, line feeds and blanks
  std::uint64_t low_bits = 0;
  std::uint64_t openers = 0;
};

// Whether a classify step finds the openers: only counting asks, as packing stops at every byte that is
// not a digit or layout; finding them costs a compare for each.
enum class Openers : bool { skipped, found };

// What the short path needs of a block: whether it holds only digits and line feeds, the common block, and
// if so its digits and their low bits.
struct PlainBlock {
  std::uint64_t digits = 0;
  std::uint64_t low_bits = 0;
  bool plain = false;
};

// The short path's test from a classify step, for an instruction set without a cheaper one.
template <typename Classify>
[[gnu::always_inline]] inline PlainBlock plain_block(const unsigned char* p, Classify classify) {
  const BlockMasks m = classify(p);
  return {m.digits, m.low_bits, (m.digits | m.newlines) == ~0ULL};
}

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
    odd = hashes;
    for (unsigned step = 1; step < 64; step <<= 1) odd ^= odd << step;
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

[[gnu::always_inline]] inline void count_newlines(std::uint64_t newlines, std::size_t at, Scan& scan) {
  if (newlines == 0) return;
  scan.newlines += bit_count(newlines);
  scan.last_newline = at + 63 - static_cast<unsigned>(std::countl_zero(newlines));
}

// Takes the block at `at` up to its stop, and counts the line feeds taken, those in comments included;
// returns the mask of the bytes taken.
[[gnu::always_inline]] inline std::uint64_t take_until_stop(unsigned stop, std::uint64_t newlines, std::size_t at,
                                                            Scan& scan) {
  const std::uint64_t taken = stop == 64 ? ~0ULL : before_bit(stop);
  scan.next = at + stop;
  count_newlines(newlines & taken, at, scan);
  return taken;
}

// A comment still open where the blocks end is left to the per-character path, from its opener on.
[[gnu::always_inline]] inline bool leave_open_comment(const OpenComment& comment, Scan& scan) {
  if (comment.kind == OpenComment::none) return false;
  scan = comment.before;
  scan.next = comment.opener;
  return true;
}

// The common block holds only digits and line feeds: a loop of its own keeps it tight. The line feeds
// are counted once, where the loop ends, as the bytes that were not digits. Returns where it stopped.
template <typename Plain, typename Extract>
[[gnu::always_inline]] inline std::size_t pack_plain_blocks(const unsigned char* data, std::size_t at, std::size_t end,
                                                            std::size_t limit, Scan& scan, WordPacker& w, Plain plain,
                                                            Extract extract) {
  const std::size_t start = at;
  const std::size_t bits_before = 8 * w.length + w.count;
  // As many blocks as the input holds and the room takes, a block's word at most 8 bytes.
  while (w.length <= limit) {
    const std::size_t blocks = std::min((end - at) / 64, (limit - w.length) / 8 + 1);
    if (blocks == 0) break;
    const std::size_t stop = at + 64 * blocks;
    for (; at != stop; at += 64) {
      const PlainBlock b = plain(data + at);
      if (!b.plain) break;
      push_bits(w, extract(b.low_bits, b.digits), bit_count(b.digits));
    }
    if (at != stop) break;
  }
  const std::size_t newlines = at - start - (8 * w.length + w.count - bits_before);
  scan.next = at;
  if (newlines != 0) {
    scan.newlines += static_cast<std::int64_t>(newlines);
    const void* last = ::memrchr(data + start, LINE_FEED, at - start);
    scan.last_newline = static_cast<std::size_t>(static_cast<const unsigned char*>(last) - data);
  }
  return at;
}

// Between the constructs of a label-dense source a run is a line feed or a blank or two: bytes of layout
// up to a stop, counted here for less than the blocks' set-up. Returns whether the run ended; if not, the
// blocks go on from the first byte that is not layout.
[[gnu::always_inline]] inline bool skip_layout_to_stop(const unsigned char* data, std::size_t end, Scan& scan) {
  constexpr std::size_t SHORT_RUN = 16;
  const std::size_t short_end = scan.next + std::min(end - scan.next, SHORT_RUN);
  std::size_t i = scan.next;
  for (; i != short_end; ++i) {
    const CharClass kind = CHAR_CLASSES[data[i]];
    if (kind == NEWLINE) {
      ++scan.newlines;
      scan.last_newline = i;
    } else if (kind != LAYOUT) {
      break;
    }
  }
  scan.next = i;
  if (i == end) return true;
  if (i == short_end) return false;
  const CharClass kind = CHAR_CLASSES[data[i]];
  return kind == OTHER || (kind == OPENER && data[i] != LINE_COMMENT && data[i] != BLOCK_COMMENT);
}

// Packs whole blocks while they hold only digits, layout and comments, and while the output has room; a
// buffer's last partial block, or what little room is left, goes to the scalar kernel.
template <typename Plain, typename Classify, typename Comments, typename Extract, typename Reverse>
[[gnu::always_inline]] inline void pack_digits_blocks(const unsigned char* data, std::size_t end, Scan& scan,
                                                      PackerState& packer, PackedOutput& out, Plain plain,
                                                      Classify classify, Comments comments, Extract extract,
                                                      Reverse reverse) {
  if (skip_layout_to_stop(data, end, scan)) return;
  if (out.capacity - out.length < BLOCK_ROOM) return pack_digits_scalar(data, end, scan, packer, out);
  const std::size_t first = out.length;
  const std::size_t limit = out.capacity - BLOCK_ROOM;
  WordPacker w = word_packer(packer, out);
  Scan s = scan;
  OpenComment comment;
  std::size_t at = s.next;
  bool stopped = false;
  // A run of a block or two, as between constructs, costs a classify step a block, plain blocks packed
  // from its masks; from the second plain block in a row on, the short path tests the blocks after it.
  unsigned plain_in_a_row = 0;
  while (end - at >= 64 && w.length <= limit) {
    const BlockMasks m = classify(data + at);
    if (comment.kind == OpenComment::none && (m.digits | m.newlines) == ~0ULL) {
      push_bits(w, extract(m.low_bits, m.digits), bit_count(m.digits));
      count_newlines(m.newlines, at, s);
      at += 64;
      s.next = at;
      if (++plain_in_a_row >= 2) at = pack_plain_blocks(data, at, end, limit, s, w, plain, extract);
      continue;
    }
    plain_in_a_row = 0;
    // Then a block with blanks, comments or a stop.
    const BlockWalk walk = walk_comments(comments(data + at), m.newlines, ~m.usable, at, s, comment);
    const std::uint64_t digits = m.digits & walk.outside & take_until_stop(walk.stop, m.newlines, at, s);
    if (digits != 0) push_bits(w, extract(m.low_bits, digits), bit_count(digits));
    at += 64;
    stopped = walk.stop != 64;
    if (stopped) break;
  }
  packer = finish_words(w, first, out, reverse);
  // The local copy is handed on only now: its address taken would keep it on the stack all through the
  // loops, and a short run would pay for the spills.
  scan = s;
  // A comment still open is read again from its opener; after a stop, none is.
  if (!stopped && !leave_open_comment(comment, scan)) pack_digits_scalar(data, end, scan, packer, out);
}

// Counts the digits of whole blocks outside comments up to the first definition or expansion; a buffer's
// last partial block goes to the scalar kernel.
template <typename Classify, typename Comments>
[[gnu::always_inline]] inline std::uint64_t count_digits_blocks(const unsigned char* data, std::size_t end, Scan& scan,
                                                                Classify classify, Comments comments) {
  std::uint64_t digits = 0;
  OpenComment comment;
  for (std::size_t at = scan.next; end - at >= 64; at += 64) {
    const BlockMasks m = classify(data + at);
    BlockWalk walk{~0ULL, 64};
    if (comment.kind != OpenComment::none || m.openers != 0) [[unlikely]]
      walk = walk_comments(comments(data + at), m.newlines, m.openers, at, scan, comment);
    digits += bit_count(m.digits & walk.outside & take_until_stop(walk.stop, m.newlines, at, scan));
    if (walk.stop != 64) return digits;
  }
  if (leave_open_comment(comment, scan)) return digits;
  return digits + count_digits_scalar(data, end, scan);
}
