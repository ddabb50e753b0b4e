#!/bin/bash
# example.sh QVRLT NAME [MIME]: examples/NAME.qvrl, translated from the
# repository root, gives exactly examples/expected/NAME.bin, which the
# format's own tools accept; the bytes survive a reverse translation and
# back; and the source also translates from another working directory.
set -euo pipefail
. "$(dirname "$0")/common.sh"
qvrlt=$1 name=$2 mime=${3:-}
source=examples/$name.qvrl expected=examples/expected/$name.bin
[[ -f $source ]] || fail "run from the repository root: $source not found"
[[ -f $expected ]] || fail "$expected is missing"
make_tmp

out=$("$qvrlt" "$source" -o "$tmp/$name.bin" </dev/null) ||
    fail "qvrlt $source failed (status $?): $out"
[[ -z $out ]] || fail "qvrlt $source printed: $out"
cmp "$expected" "$tmp/$name.bin" || fail "$source does not translate into $expected"

if [[ -n $mime ]]; then
    need file file
    got=$(file --brief --mime-type "$tmp/$name.bin")
    [[ $got == "$mime" ]] || fail "file says $got for $name, want $mime"
fi
case $mime in
image/png)
    # Checks every chunk CRC and inflates the image data.
    need pngcheck pngcheck
    pngcheck -q "$tmp/$name.bin" || fail "pngcheck rejects $name"
    ;;
application/vnd.tcpdump.pcap)
    need tcpdump tcpdump
    dump=$(tcpdump -vv -nn -r "$tmp/$name.bin" 2>&1) || fail "tcpdump cannot read $name: $dump"
    [[ $dump != *bad* ]] || fail "tcpdump finds a bad checksum in $name:"$'\n'"$dump"
    frames=$(grep -c 'proto UDP' <<<"$dump") || true
    sums=$(grep -c 'udp sum ok' <<<"$dump") || true
    [[ $frames -gt 0 && $sums -eq $frames ]] ||
        fail "want a verified UDP checksum in each of the $frames frames of $name:"$'\n'"$dump"
    ;;
esac

# Reverse translation: nine bytes of source per byte, and back to the same.
# Relative output name: a dot anywhere in it, even in a directory, would
# keep qvrlt from adding the extension.
(cd "$tmp" && "$qvrlt" -r "$OLDPWD/$expected" -o round </dev/null >/dev/null) ||
    fail "qvrlt -r $expected failed"
[[ -f $tmp/round.qvrl ]] || fail "qvrlt -r -o round did not write round.qvrl"
size=$(stat -c %s "$expected") rsize=$(stat -c %s "$tmp/round.qvrl")
((rsize == 9 * size)) || fail "reverse of $size bytes is $rsize bytes, want $((9 * size))"
"$qvrlt" "$tmp/round.qvrl" -o "$tmp/round.bin" </dev/null >/dev/null || fail "translating round.qvrl failed"
cmp "$expected" "$tmp/round.bin" || fail "reverse translation of $name does not translate back"

# Same-file labels follow the input name, so an absolute path works from
# any working directory.
mkdir "$tmp/elsewhere"
abs=$PWD/$source
(cd "$tmp/elsewhere" && "$qvrlt" "$abs" -o far.bin </dev/null >/dev/null) ||
    fail "$name does not translate from another working directory"
cmp "$expected" "$tmp/elsewhere/far.bin" || fail "$name differs when translated from elsewhere"
echo "$name: ok"
