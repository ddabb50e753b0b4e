#!/usr/bin/env bash
# Random bytes reversed by a reference program and by another, which must print the same, exit the same
# and write the same lines: lengths around every multiple of sixteen, and files that cross the read buffer.
# Exits 77, which CTest reports as skipped, when the other program cannot run here.
set -euo pipefail
# Absolute, since the work happens in a directory of its own.
reference=$(realpath "$1") program=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
programs_start "$reference" "$program"

perl -e '
  srand(11);
  my @lengths = ((0 .. 70), 255, 256, 257, 65535, 65536, 65537, 100003, 1048576 + 9);
  for my $n (@lengths) {
    open(my $f, ">", "r$n.bin") or die;
    binmode($f);
    print $f join("", map { chr(int(rand(256))) } 1 .. $n);
    close($f);
  }'

for input in r*.bin; do
  for side in reference program; do
    status=0
    "${!side}" -r "$input" -o "$side.qvrl" > "$side.out" 2>&1 || status=$?
    echo "$status" >> "$side.out"
  done
  if ! cmp -s reference.out program.out || ! cmp -s reference.qvrl program.qvrl; then
    echo "$(basename "$program") differs from the reference on $input ($(stat -c %s "$input") bytes)"
    cmp reference.qvrl program.qvrl | head -2 || true
    failures=$((failures + 1))
  fi
  rm -f reference.qvrl program.qvrl
done
finish "both reverse the same $(ls r*.bin | wc -l) files"
