// The kernels that need no instruction set: the one that takes nothing and the one a character at a time.
#include "kernels/kernels.h"
#include "notation.h"

bool always() { return true; }

bool never() { return false; }

// Leaves every character to the per-character path, as monitoring does.
void pack_no_digits(const unsigned char*, std::size_t, Scan&, PackerState&, PackedOutput&) {}

std::uint64_t count_no_digits(const unsigned char*, std::size_t, Scan&) { return 0; }

// Packs digits one at a time; the reference of the block kernels and what they use for a buffer's tail.
void pack_digits_scalar(const unsigned char* data, std::size_t end, Scan& scan, PackerState& packer,
                        PackedOutput& out) {
  unsigned bits = packer.byte;
  unsigned count = packer.position;
  std::size_t i = scan.next;
  for (; i < end; ++i) {
    const unsigned char c = data[i];
    const CharClass kind = CHAR_CLASSES[c];
    if (kind == DIGIT) {
      bits = bits << 1 | (c & 1U);
      if (++count == 8) {
        out.bytes[out.length++] = static_cast<unsigned char>(bits);
        bits = 0;
        count = 0;
        if (out.length == out.capacity) {
          ++i;
          break;
        }
      }
    } else if (kind == NEWLINE) {
      ++scan.newlines;
      scan.last_newline = i;
    } else if (!is_plain(kind)) {
      break;
    }
  }
  scan.next = i;
  packer = {static_cast<std::uint8_t>(bits), static_cast<std::uint16_t>(count)};
}

std::uint64_t count_digits_scalar(const unsigned char* data, std::size_t end, Scan& scan) {
  std::uint64_t digits = 0;
  std::size_t i = scan.next;
  for (; i < end; ++i) {
    const unsigned char c = data[i];
    const CharClass kind = CHAR_CLASSES[c];
    if (kind == OPENER) break;
    digits += kind == DIGIT;
    if (kind == NEWLINE) {
      ++scan.newlines;
      scan.last_newline = i;
    }
  }
  scan.next = i;
  return digits;
}
