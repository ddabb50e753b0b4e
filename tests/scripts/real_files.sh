#!/usr/bin/env bash
# Reverse translation and translation on real files: the round trip gives the file back, and both
# directions agree byte for byte with basenc; without basenc only the round trips run, and the test
# reports skipped.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
qvrlt=$1

have_basenc=1
if ! command -v basenc >/dev/null; then
  have_basenc=0
  skip_part "the comparisons with basenc: no basenc (Debian package coreutils)"
fi

perl -e 'print map { chr } 0..255' > all-bytes
perl -e 'srand(20261222); print map { chr(int(rand(256))) } 1..(1 << 20)' > random
cp "$qvrlt" executable
: > empty

for f in all-bytes random executable empty; do
  "$qvrlt" -r "$f" -o "$f.qvrl"
  [[ $(stat -c %s "$f.qvrl") -eq $((9 * $(stat -c %s "$f"))) ]] || die "$f: reverse output has the wrong size"
  if ((have_basenc)); then
    basenc --base2msbf -w8 "$f" | cmp - "$f.qvrl" || die "$f: reverse differs from basenc"
  fi
  "$qvrlt" "$f.qvrl" -o "$f.back"
  cmp "$f" "$f.back" || die "$f: round trip lost bytes"
done

# Random digit sources laid out with blanks, tabs and line ends, decoded by both.
if ((have_basenc)); then
  for seed in 1 2 3 4 5 6 7 8; do
    perl -e '
      srand($ARGV[0]);
      my @layout = (" ", "\t", "\n", "", "", "");
      my $bytes = 1 + int(rand(5000));
      for (1 .. 8 * $bytes) { print int(rand(2)), $layout[int(rand(@layout))] }' "$seed" > "digits$seed.qvrl"
    "$qvrlt" "digits$seed.qvrl" -o "digits$seed.bin"
    basenc -d -i --base2msbf "digits$seed.qvrl" | cmp - "digits$seed.bin" || die "seed $seed: differs from basenc"
  done
fi
finish "real files: round trips and comparisons passed"
