#!/usr/bin/env bash
# dump_round_trip.sh DUMP QVRLT: what qvrlt-dump writes, translated by qvrlt, must be cmp-identical to the range
# it dumped: lengths around every line width and across the read buffers, widths from 1 to 256, ranges at the
# start, middle and end, from the end, through a pipe, all 256 byte values, and a name holding a line feed.
# --plain must be what qvrlt -r writes. Run once per kernel, the pair built alike; exits 77 (skipped) when they
# cannot run here.
set -euo pipefail
dump=$(realpath "$1") qvrlt=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
programs_start "$dump" "$qvrlt"
checks=0

# cut FILE SKIP COUNT: the bytes a range names, cut by dd, which knows nothing of qvrlt-dump.
cut_range() { dd if="$1" iflag=skip_bytes,count_bytes skip="$2" count="$3" status=none; }

# expect WANT DESCRIPTION: dump.qvrl, translated back, holds exactly the file WANT.
expect() {
  checks=$((checks + 1))
  if ! "$qvrlt" dump.qvrl -o back.bin > qvrlt.out 2>&1; then
    fail "$2: qvrlt rejects the dump: $(cat qvrlt.out)"
  elif ! cmp -s "$1" back.bin; then
    fail "$2: the dump translates to other bytes ($(cmp "$1" back.bin 2>&1 | head -1))"
  fi
}

# round_trip FILE SKIP COUNT OPTION...: dumps FILE with the options and compares with the range SKIP, COUNT.
round_trip() {
  local input=$1 skip=$2 count=$3
  shift 3
  if ! "$dump" "$@" "$input" dump.qvrl 2> dump.err; then
    fail "qvrlt-dump $* $input fails: $(cat dump.err)"
    return
  fi
  cut_range "$input" "$skip" "$count" > want.bin
  expect want.bin "qvrlt-dump $* $input"
}

random_file() { head -c "$2" /dev/urandom > "$1"; }

# Lengths: empty, a byte, about a byte's digits, around each width, and across the 64 KiB and 1 MiB buffers.
random_file big.bin $((3 * 1048576 + 5))
for length in 0 1 7 8 9 15 16 17 255 256 257 511 513 65535 65536 65537 1048575 1048576 1048577; do
  cut_range big.bin 0 "$length" > "n$length.bin"
  round_trip "n$length.bin" 0 "$length"
done
for columns in 1 3 4 16 256; do
  for length in $((columns - 1)) "$columns" $((columns + 1)) $((2 * columns + 1)); do
    cut_range big.bin 0 "$length" > part.bin
    round_trip part.bin 0 "$length" -c "$columns"
  done
  round_trip big.bin 0 $((3 * 1048576 + 5)) -c "$columns"
done

# Every byte value, at every width tested.
perl -e 'print map { chr } 0 .. 255, reverse 0 .. 255' > all.bin
for columns in 1 3 4 16 256; do round_trip all.bin 0 512 -c "$columns"; done

# Ranges: the start, the middle, the end, in hex, from the end.
size=$((3 * 1048576 + 5))
round_trip big.bin 0 100 -l 100
round_trip big.bin 5000 3001 -s 5000 -l 3001
round_trip big.bin 1048570 20 -s 1048570 -l 20 -c 3
round_trip big.bin $((size - 9)) 9 -s $((size - 9))
round_trip big.bin $((size - 9)) 9 -s $((size - 9)) -l 1000
round_trip big.bin "$size" 0 -s "$size"
round_trip big.bin 256 16 -s 0x100 -l 0x10
for back in 0 1 7 1000 1048577 "$size"; do round_trip big.bin $((size - back)) "$back" -s "-$back"; done
round_trip big.bin $((size - 1000)) 10 -s -1000 -l 10

# A pipe: -s reads and drops, -s -N keeps the last N, and the length is counted at the end.
pipe_trip() {
  local skip=$1 count=$2
  shift 2
  # Read from a pipe; the dump may stop reading before cat stops writing.
  if ! "$dump" "$@" - dump.qvrl < <(cat big.bin) 2> dump.err; then
    fail "cat big.bin | qvrlt-dump $* - fails: $(cat dump.err)"
    return
  fi
  cut_range big.bin "$skip" "$count" > want.bin
  expect want.bin "cat big.bin | qvrlt-dump $*"
  grep -qx -- "- end of the dump: $count bytes" dump.qvrl ||
    [[ $* == *-s\ -* ]] || fail "cat big.bin | qvrlt-dump $*: no closing count of $count bytes"
}
pipe_trip 0 "$size"
pipe_trip 70000 5 -s 70000 -l 5
pipe_trip 1048577 "$((size - 1048577))" -s 1048577 -c 16
pipe_trip $((size - 70001)) 70001 -s -70001
pipe_trip $((size - 3)) 2 -s -3 -l 2

# --plain is reverse translation: the same bytes as qvrlt -r writes, for a whole file and for a range.
plain_same() {
  local input=$1
  shift
  checks=$((checks + 1))
  "$dump" --plain "$@" "$input" > plain.qvrl
  "$qvrlt" -r range.bin -o reversed.qvrl > /dev/null
  cmp -s plain.qvrl reversed.qvrl || fail "qvrlt-dump --plain $* $input is not what qvrlt -r writes"
}
for length in 0 1 15 16 17 65537 1048577; do
  cp "n$length.bin" range.bin
  plain_same "n$length.bin"
done
cut_range big.bin 3000 70001 > range.bin
plain_same big.bin -s 3000 -l 70001

# A name holding a line feed, which a comment would end at, changes nothing of the translation.
name=$'odd\nname -- #*(;\\'
cp all.bin "$name"
round_trip "$name" 0 512
"$dump" "$name" > odd.qvrl
"$dump" all.bin > plain_name.qvrl
"$qvrlt" odd.qvrl -o odd.bin > /dev/null && "$qvrlt" plain_name.qvrl -o plain_name.bin > /dev/null
cmp -s odd.bin plain_name.bin || fail "a line feed in the input's name changes the translation"
[[ $(grep -c '' odd.qvrl) == $(grep -c '' plain_name.qvrl) ]] || fail "a line feed in the input's name adds a line"

finish "$(basename "$dump") and $(basename "$qvrlt") round-trip $checks dumps"
