// The 64-byte block bookkeeping every SIMD kernel shares: an instruction set only supplies the masks.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "kernels/comment_walks.h"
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

// The common block holds only digits and line feeds: a loop of its own keeps it tight. Its line feeds are
// counted once, where it stops, as the bytes that were not digits, which the bits packed tell. Returns
// where it stopped.
template <typename Plain, typename Extract>
[[gnu::always_inline]] inline std::size_t pack_plain_blocks(const unsigned char* data, std::size_t at,
                                                            std::size_t blocks_end, WordPacker& w,
                                                            std::uint64_t& newlines_read, Plain plain,
                                                            Extract extract) {
  const std::size_t start = at;
  const std::size_t bits_before = 8 * w.length + w.count;
  // Two blocks a step while both are plain, which halves the loop's own work; then one at a time.
  for (; blocks_end - at >= 128; at += 128) {
    const PlainBlock a = plain(data + at);
    const PlainBlock b = plain(data + at + 64);
    if (!(a.plain & b.plain)) break;
    push_bits(w, extract(a.low_bits, a.digits), bit_count(a.digits));
    push_bits(w, extract(b.low_bits, b.digits), bit_count(b.digits));
  }
  for (; at != blocks_end; at += 64) {
    const PlainBlock b = plain(data + at);
    if (!b.plain) break;
    push_bits(w, extract(b.low_bits, b.digits), bit_count(b.digits));
  }
  newlines_read += at - start - (8 * w.length + w.count - bits_before);
  return at;
}

// Where the blocks from `at` end: at the data's last whole block, or where the output could run out of
// room, a block packing 8 bytes at most; `pending` bytes are still to be written before them.
[[gnu::always_inline]] inline std::size_t blocks_end_of(std::size_t at, std::size_t end, const PackedOutput& out,
                                                        std::size_t length, std::size_t pending) {
  const std::size_t room = out.capacity - length - pending;
  const std::size_t blocks = room < BLOCK_ROOM ? 0 : (room - BLOCK_ROOM) / 8;
  return at + 64 * std::min(blocks, (end - at) / 64);
}

// Where a comment open at the end of the blocks from `start` to `at` began; see CommentState.
template <typename Classify, typename Comments>
[[gnu::always_inline]] inline std::size_t opener_of(const unsigned char* data, std::size_t start, std::size_t at,
                                                    const CommentState& comment, Classify classify, Comments comments) {
  if (comment.kind == OpenComment::hash) {
    const void* last = ::memrchr(data + start, BLOCK_COMMENT, at - start);
    return static_cast<std::size_t>(static_cast<const unsigned char*>(last) - data);
  }
  // A dash comment's opener found already may stand anywhere, up to the blocks' last byte: its place is
  // no block to read.
  if (comment.how == Opener::found) return comment.opener;
  const std::uint64_t newlines = classify(data + comment.opener).newlines;
  const unsigned line_start = 64 - static_cast<unsigned>(std::countl_zero(newlines));
  const std::uint64_t dashes = comments(data + comment.opener).dashes;
  return comment.opener + static_cast<unsigned>(std::countr_zero(dashes & from_bit(line_start)));
}

// Hands the run of blocks from `start` on to the scan: it stopped at `stop` in the block at `at`, or went
// on to `at` (stop 64), maybe inside a comment, which is read again from its opener. `newlines_read` counts
// every line feed of the blocks taken. Returns whether the scalar kernel goes on from there.
template <typename Classify, typename Comments>
[[gnu::always_inline]] inline bool end_blocks(const unsigned char* data, std::size_t start, std::size_t at,
                                              unsigned stop, const CommentState& comment, std::uint64_t newlines_read,
                                              Scan& scan, Classify classify, Comments comments) {
  std::size_t next = at + (stop == 64 ? 0 : stop);
  const bool comment_left = stop == 64 && comment.kind != OpenComment::none;
  if (comment_left) {
    next = opener_of(data, start, at, comment, classify, comments);
    newlines_read -= static_cast<std::uint64_t>(std::count(data + next, data + at, LINE_FEED));
  }
  scan.next = next;
  if (newlines_read != 0) {
    scan.newlines += static_cast<std::int64_t>(newlines_read);
    const void* last = ::memrchr(data + start, LINE_FEED, next - start);
    scan.last_newline = static_cast<std::size_t>(static_cast<const unsigned char*>(last) - data);
  }
  return stop == 64 && !comment_left;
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
template <typename Plain, typename Classify, typename Comments, typename Extract, typename Reverse,
          typename OddUpTo = decltype(&odd_up_to_by_shifts)>
[[gnu::always_inline]] inline void pack_digits_blocks(const unsigned char* data, std::size_t end, Scan& scan,
                                                      PackerState& packer, PackedOutput& out, Plain plain,
                                                      Classify classify, Comments comments, Extract extract,
                                                      Reverse reverse, OddUpTo odd_up_to = odd_up_to_by_shifts) {
  if (skip_layout_to_stop(data, end, scan)) return;
  if (out.capacity - out.length < BLOCK_ROOM) return pack_digits_scalar(data, end, scan, packer, out);
  const std::size_t first = out.length;
  WordPacker w = word_packer(packer, out);
  const std::size_t start = scan.next;
  std::size_t at = start;
  std::uint64_t newlines_read = 0;
  CommentState comment;
  unsigned stop = 64;
  // A run of a block or two, as between constructs, costs a classify step a block, plain blocks packed
  // from its masks; from the second plain block in a row on, the short path tests the blocks after it.
  unsigned plain_in_a_row = 0;
  // The blocks' end moves on while the bytes packed leave room for more blocks than it counted.
  for (std::size_t blocks_end; stop == 64 && (blocks_end = blocks_end_of(at, end, out, w.length, 0)) != at;) {
    while (at != blocks_end) {
      const BlockMasks m = classify(data + at);
      if (comment.kind == OpenComment::none && (m.digits | m.newlines) == ~0ULL) {
        push_bits(w, extract(m.low_bits, m.digits), bit_count(m.digits));
        newlines_read += bit_count(m.newlines);
        at += 64;
        if (++plain_in_a_row >= 2) at = pack_plain_blocks(data, at, blocks_end, w, newlines_read, plain, extract);
        continue;
      }
      plain_in_a_row = 0;
      const CommentMasks c = comments(data + at);
      const std::uint64_t stops = ~m.usable & ~(c.dashes | c.hashes);
      const BlockWalk walk = walk_block(c, m.newlines, stops, at, comment, odd_up_to);
      const std::uint64_t taken = walk.stop == 64 ? ~0ULL : before_bit(walk.stop);
      newlines_read += bit_count(m.newlines & taken);
      const std::uint64_t digits = m.digits & walk.outside & taken;
      if (digits != 0) push_bits(w, extract(m.low_bits, digits), bit_count(digits));
      if (walk.stop != 64) [[unlikely]] {
        stop = walk.stop;
        break;
      }
      at += 64;
    }
  }
  packer = finish_words(w, first, out, reverse);
  if (end_blocks(data, start, at, stop, comment, newlines_read, scan, classify, comments))
    pack_digits_scalar(data, end, scan, packer, out);
}

// Counts the digits of whole blocks outside comments up to the first definition or expansion; a buffer's
// last partial block goes to the scalar kernel.
template <typename Classify, typename Comments>
[[gnu::always_inline]] inline std::uint64_t count_digits_blocks(const unsigned char* data, std::size_t end, Scan& scan,
                                                                Classify classify, Comments comments) {
  std::uint64_t digits = 0;
  const std::size_t start = scan.next;
  std::size_t at = start;
  std::uint64_t newlines_read = 0;
  CommentState comment;
  unsigned stop = 64;
  for (; end - at >= 64; at += 64) {
    const BlockMasks m = classify(data + at);
    BlockWalk walk{~0ULL, 64};
    if (comment.kind != OpenComment::none || m.openers != 0) [[unlikely]] {
      const CommentMasks c = comments(data + at);
      walk = walk_block(c, m.newlines, m.openers & ~(c.dashes | c.hashes), at, comment, odd_up_to_by_shifts);
    }
    const std::uint64_t taken = walk.stop == 64 ? ~0ULL : before_bit(walk.stop);
    newlines_read += bit_count(m.newlines & taken);
    digits += bit_count(m.digits & walk.outside & taken);
    if (walk.stop != 64) {
      stop = walk.stop;
      break;
    }
  }
  if (end_blocks(data, start, at, stop, comment, newlines_read, scan, classify, comments))
    digits += count_digits_scalar(data, end, scan);
  return digits;
}
