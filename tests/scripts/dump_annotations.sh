#!/usr/bin/env bash
# dump_annotations.sh DUMP: the comment of each line qvrlt-dump writes - offset, bytes in hex, text - is what
# xxd -g1 prints for the same bytes, width and range: xxd is the oracle. Offsets past 4 GiB come from a sparse
# file. Exits 77 (skipped) without xxd.
set -euo pipefail
dump=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
programs_start "$dump"
need xxd xxd
checks=0

# same_as_xxd FILE OPTION...: the options are given to both; -c N, -s OFFSET and -l LENGTH mean the same to
# xxd, for decimal numbers without a leading zero.
same_as_xxd() {
  local input=$1 columns=4 arg prev=
  shift
  for arg in "$@"; do [[ $prev == -c ]] && columns=$arg; prev=$arg; done
  checks=$((checks + 1))
  "$dump" "$@" "$input" > dump.qvrl
  # Each line of bits is its bytes' digits, a blank after each, padded to the width, then "- ".
  sed -n "s/^[01]\{8\}[01 ]\{$((9 * columns - 8))\}- //p" dump.qvrl > comments.txt
  xxd -g1 -c "$columns" "$@" "$input" > xxd.txt
  cmp -s xxd.txt comments.txt || fail "qvrlt-dump $* $input: comments differ from xxd -g1:"$'\n'"$(diff xxd.txt comments.txt | head -6)"
}

perl -e 'print map { chr } 0 .. 255, reverse 0 .. 255' > all.bin
head -c 200003 /dev/urandom > random.bin
for columns in 1 3 4 16 256; do
  same_as_xxd all.bin -c "$columns"
  same_as_xxd random.bin -c "$columns"
done
same_as_xxd random.bin -s 65533 -l 70
same_as_xxd random.bin -s 199990
same_as_xxd random.bin -s 199990 -l 1000 -c 3
same_as_xxd all.bin -l 1
: > empty.bin
same_as_xxd empty.bin

# Every hex digit in every place of an eight-digit offset, then offsets of nine digits, where eight no
# longer hold them.
truncate -s 5G sparse.bin
printf 'past 4 GiB' | dd of=sparse.bin bs=1 seek=$((4 * 1024 * 1024 * 1024 + 3)) conv=notrunc status=none
same_as_xxd sparse.bin -s $((0x01234567)) -l 40
same_as_xxd sparse.bin -s $((0x89abcdef)) -l 40 -c 3
same_as_xxd sparse.bin -s $((0xfedcba98)) -l 40 -c 1
same_as_xxd sparse.bin -s 4294967280 -l 64 -c 16
same_as_xxd sparse.bin -s 4294967294 -l 9 -c 4
# Across the read buffer, so that a later part of the range starts past 4 GiB.
same_as_xxd sparse.bin -s 4293918720 -l 3145728 -c 16

finish "$checks dumps annotated as xxd -g1 prints them"
