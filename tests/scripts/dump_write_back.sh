#!/usr/bin/env bash
# dump_write_back.sh DUMP QVRLT: the whole patch cycle, dump, edit, qvrlt-dump -r, checked with cmp against the
# same edit made by perl: every width from 1 to 256, ranges at the start, middle and end and across 4 GiB in a
# sparse file, hostile names (whose header dd line is also run as printed), a file changed or cut since the
# dump, the dump from standard input, and the file's inode, mode and links kept. Run once per kernel.
set -euo pipefail
dump=$(realpath "$1") qvrlt=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
programs_start "$dump" "$qvrlt"
checks=0

# flip FILE OFFSET...: the top bit of each byte at OFFSET changed in place, as the edit below does.
flip() {
  perl -e 'my $f = shift; open(my $h, "+<", $f) or die; binmode $h;
    for (@ARGV) { seek($h, $_, 0); read($h, my $b, 1); seek($h, $_, 0); print $h chr(ord($b) ^ 0x80) }' "$@"
}

# edit DUMP LINE...: the first digit of each line turned over.
edit() {
  local file=$1 script=''
  shift
  for line in "$@"; do script+="${line}s/^0/x/;${line}s/^1/0/;${line}s/^x/1/;"; done
  sed -i "$script" "$file"
}

# cycle FILE START LENGTH COLUMNS [FILE_ARG]: dumps the range, edits its first and last byte lines, writes it
# back, and compares FILE with a copy edited by perl.
cycle() {
  local file=$1 start=$2 length=$3 columns=$4
  checks=$((checks + 1))
  "$dump" -s "$start" -l "$length" -c "$columns" "$file" edited.qvrl
  local lines=$(((length + columns - 1) / columns))
  cp "$file" want.bin
  if ((lines == 1)); then
    edit edited.qvrl 4
    flip want.bin "$start"
  else
    edit edited.qvrl 4 $((3 + lines))
    flip want.bin "$start" $((start + (lines - 1) * columns))
  fi
  if ! "$dump" -r edited.qvrl > out 2> err; then
    fail "-r of -s $start -l $length -c $columns $file: $(cat err)"
  elif ! cmp -s want.bin "$file"; then
    fail "-r of -s $start -l $length -c $columns $file writes other bytes ($(cmp want.bin "$file" 2>&1 | head -1))"
  elif [[ -s out ]]; then
    fail "-r of -s $start -l $length -c $columns $file prints on standard output"
  fi
}

head -c 3000 /dev/urandom > r.bin
for columns in $(seq 1 256); do cycle r.bin 1000 $((columns * 3 + 1)) "$columns"; done
cycle r.bin 0 100 4
cycle r.bin 2900 100 16
cycle r.bin 2999 1 1

# A range across 4 GiB in a sparse file: the bytes around it, and the holes, stay as they were.
four=$((1 << 32))
if truncate -s $((four + 4096)) sparse.bin 2> /dev/null; then
  head -c 64 /dev/urandom | dd of=sparse.bin bs=64K seek=$((four - 32))B conv=notrunc status=none
  "$dump" -s $((four - 40)) -l 80 sparse.bin edited.qvrl
  edit edited.qvrl 4 8 23
  "$dump" -r edited.qvrl 2> err || fail "-r across 4 GiB: $(cat err)"
  dd if=sparse.bin bs=64K skip=$((four - 40))B count=80B status=none > got.bin
  "$qvrlt" edited.qvrl -o want.bin > /dev/null
  cmp -s want.bin got.bin || fail "-r across 4 GiB writes other bytes"
  [[ $(stat -c %s sparse.bin) == $((four + 4096)) ]] || fail "-r across 4 GiB changes the size"
  (($(stat -c %b sparse.bin) < 1000)) || fail "-r across 4 GiB fills the holes"
  checks=$((checks + 1))
  rm sparse.bin
else
  skip_part "no sparse file of 4 GiB here"
fi

# Hostile names: the file the header names is the one patched, by -r and by the header's dd line run in bash.
for name in $'line\nfeed' 'back\slash' $'tab\there' "it's" $'bad\xff\xfeutf8' $'all\n\\\t\'\x80'; do
  checks=$((checks + 1))
  head -c 100 /dev/urandom > "$name"
  cp "$name" want.bin
  flip want.bin 10 20
  "$dump" -s 10 -l 16 -c 10 "$name" edited.qvrl
  edit edited.qvrl 4 5
  cp "$name" original.bin
  "$dump" -r edited.qvrl 2> err || fail "-r for $(printf %q "$name"): $(cat err)"
  cmp -s want.bin "$name" || fail "-r for $(printf %q "$name") writes other bytes"
  cp original.bin "$name"
  "$qvrlt" edited.qvrl -o range.bin > /dev/null
  dd_line=$(sed -n '3s/^- //p' edited.qvrl)
  [[ $dd_line == 'dd if=range.bin '* ]] || fail "line 3 is not a dd command: $dd_line"
  files=$(ls -A | wc -l)
  bash -c "$dd_line" 2> err || fail "the header's dd for $(printf %q "$name") fails: $(cat err)"
  cmp -s want.bin "$name" || fail "the header's dd for $(printf %q "$name") writes other bytes"
  [[ $(ls -A | wc -l) == "$files" ]] || fail "the header's dd for $(printf %q "$name") makes another file"
  rm -f -- "$name" want.bin original.bin range.bin err edited.qvrl
done

# A file changed since the dump: status 3 and nothing written; --force writes. Cut short: the same, extended.
head -c 64 /dev/urandom > c.bin
"$dump" c.bin edited.qvrl
edit edited.qvrl 4
cp c.bin want.bin
flip want.bin 0
flip c.bin 30
cp c.bin changed.bin
status=0
"$dump" -r edited.qvrl 2> err || status=$?
((status == 3)) && cmp -s c.bin changed.bin || fail "-r of a changed file: status $status, $(cat err)"
"$dump" -r --force edited.qvrl 2> err && cmp -s c.bin want.bin || fail "-r --force of a changed file: $(cat err)"
truncate -s 20 c.bin
status=0
"$dump" -r edited.qvrl 2> err || status=$?
((status == 3)) && [[ $(stat -c %s c.bin) == 20 ]] || fail "-r of a shorter file: status $status, $(cat err)"
"$dump" -r --force edited.qvrl 2> err && cmp -s c.bin want.bin || fail "-r --force of a shorter file: $(cat err)"
checks=$((checks + 2))

# The edited dump from standard input, a file and a pipe; the file keeps its inode, mode and links.
head -c 64 /dev/urandom > s.bin
ln s.bin s.link
chmod 640 s.bin
before=$(stat -c '%i %a %h' s.bin)
"$dump" s.bin edited.qvrl
edit edited.qvrl 5
cp s.bin want.bin
flip want.bin 4
"$dump" -r - < edited.qvrl 2> err && cmp -s s.bin want.bin || fail "-r - from a file: $(cat err)"
[[ $(stat -c '%i %a %h' s.bin) == "$before" ]] || fail "-r changes the inode, mode or links: $(stat -c '%i %a %h' s.bin)"
cmp -s s.link want.bin || fail "-r does not write through the hard link"
"$dump" s.bin edited.qvrl
edit edited.qvrl 5
flip want.bin 4
cat edited.qvrl | "$dump" -r 2> err && cmp -s s.bin want.bin || fail "-r from a pipe: $(cat err)"
checks=$((checks + 2))

finish "$(basename "$dump") writes back $checks edited dumps"
