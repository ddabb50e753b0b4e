#!/usr/bin/env bash
# Random sources through every kernel: the build that never takes the bulk path (the first binary) and
# each kernel's build must print the same, exit the same and write the same bytes, for translation and -8,
# and the same traces with monitoring on the commented sources.
# Exits 77, which CTest reports as skipped, when this processor cannot run a kernel.
set -euo pipefail
# Absolute, since the work happens in a directory of its own.
reference=$(realpath "$1")
shift
binaries=()
for binary in "$@"; do binaries+=("$(realpath "$binary")"); done
set -- "${binaries[@]}"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
programs_start "$reference" "$@"

printf '(A)0101;\n(B) 1 - x\n 1;\n' > d.qvrl
# Sources of digits and layout with constructs and a stray character at random offsets, some with an
# odd number of bits before a construct, some long enough to cross the read buffer.
perl -e '
  srand(7);
  my @pieces = ("0", "1", "0", "1", "0", "1", " ", "\t", "\n", "01000001\n");
  my @rare = ("-c\n", "#x\n#", "(z)1;", "*A@d.qvrl*", "*B@d.qvrl*", "x", "\r", "*A@*", "(A)0;");
  for my $n (1 .. 300) {
    my $length = $n % 50 == 0 ? 270000 + int(rand(200000)) : int(rand(400));
    my $text = "";
    while (length($text) < $length) {
      $text .= rand() < 0.01 ? $rare[int(rand(@rare))] : $pieces[int(rand(@pieces))];
    }
    open(my $f, ">", "s$n.qvrl") or die; print $f $text; close($f);
  }
  # Sources that are mostly comments: comments crossing blocks and the read buffer, line feeds and
  # other openers inside them, a stray character right after one, and one left open at the end.
  my @inside = ("a", " ", "1", "0", "*", "(", ";", "-", "#", "\n", "\t", "x");
  sub comment_text {
    my ($closer, $length) = @_;
    my $text = "";
    while (length($text) < $length) {
      my $c = $inside[int(rand(@inside))];
      $text .= $c unless $c eq $closer;
    }
    return $text;
  }
  for my $n (1 .. 200) {
    my $length = $n % 25 == 0 ? 270000 + int(rand(100000)) : int(rand(600));
    my $text = "";
    while (length($text) < $length) {
      my $r = rand();
      my $long = rand() < 0.05 ? 70000 : 60;
      if ($r < 0.3) { $text .= "-" . comment_text("\n", int(rand($long))) . "\n"; }
      elsif ($r < 0.6) { $text .= "#" . comment_text("#", int(rand($long))) . "#"; }
      elsif ($r < 0.62) { $text .= ("y", "(z)1;", "*A@d.qvrl*", "\r")[int(rand(4))]; }
      else { $text .= $pieces[int(rand(@pieces))] x (1 + int(rand(20))); }
    }
    $text .= ("", "-open to the end", "#open to the end\n01")[int(rand(3))];
    open(my $f, ">", "c$n.qvrl") or die; print $f $text; close($f);
  }
  # A block comment across the read buffer of 256 KiB, closing at each offset around its end.
  for my $k (0 .. 20) {
    open(my $f, ">", "b$k.qvrl") or die;
    print $f "01000001\n" x 29000, "#", "\n" x (262144 - 261000 - 10 + $k), "#0100", "0001\n";
    close($f);
  }
  # Digits and line feeds alone in lines of each length up to 17, a line of 7 or fewer leaving two line
  # feeds or more in some 8 bytes of a block.
  for my $k (1 .. 17) {
    open(my $f, ">", "l$k.qvrl") or die;
    print $f join("", map { int(rand(2)) } 1 .. $k), "\n" for 1 .. 4000 / ($k + 1);
    close($f);
  }
  # A stray character at every offset of the first blocks, after bits and line feeds.
  for my $k (0 .. 140) {
    open(my $f, ">", "t$k.qvrl") or die; print $f substr("0110\n1 01" x 20, 0, $k), "y01"; close($f);
  }'

run() {
  local binary=$1 source=$2 tag=$3
  local status=0
  "$binary" "$source" -o "$tag.bin" > "$tag.out" || status=$?
  echo "$status" >> "$tag.out"
  [[ -e $tag.bin ]] || echo "no output file" >> "$tag.out"
  local check=0
  "$binary" -8 "$source" >> "$tag.out" || check=$?
  echo "$check" >> "$tag.out"
  # Monitoring must trace every comment, so no kernel may pass over one while it is on.
  if [[ $source == c* ]]; then
    local monitored=0
    "$binary" --monitor "$source" -o /dev/null >> "$tag.out" || monitored=$?
    "$binary" -8 --monitor "$source" >> "$tag.out" || monitored=$((monitored + $?))
    echo "$monitored" >> "$tag.out"
  fi
}

for source in s*.qvrl t*.qvrl l*.qvrl c*.qvrl b*.qvrl; do
  run "$reference" "$source" ref
  for binary in "$@"; do
    run "$binary" "$source" kernel
    if ! cmp -s ref.out kernel.out || { [[ -e ref.bin ]] && ! cmp -s ref.bin kernel.bin; }; then
      echo "$(basename "$binary") differs from the reference on $source:"
      diff <(cat ref.out) <(cat kernel.out) | head -5 || true
      failures=$((failures + 1))
    fi
    rm -f kernel.bin
  done
  rm -f ref.bin
done
finish "all kernels agree on $(ls s*.qvrl t*.qvrl l*.qvrl c*.qvrl b*.qvrl | wc -l) sources"
