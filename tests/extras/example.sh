#!/bin/bash
# example.sh QVRLT NAME [MIME]: examples/NAME.qvrl, translated from the
# repository root, gives exactly examples/expected/NAME.bin, which the
# format's own tools accept; the bytes survive a reverse translation and
# back; and the source also translates from another working directory.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
# The examples name their own files in label paths relative to the repository root, where the test starts.
cd "$started_in"
qvrlt=$1 name=$2 mime=${3:-}
source=examples/$name.qvrl expected=examples/expected/$name.bin
[[ -f $source ]] || die "run from the repository root: $source not found"
[[ -f $expected ]] || die "$expected is missing"

out=$("$qvrlt" "$source" -o "$work/$name.bin" </dev/null) ||
    die "qvrlt $source failed (status $?): $out"
[[ -z $out ]] || die "qvrlt $source printed: $out"
cmp "$expected" "$work/$name.bin" || die "$source does not translate into $expected"

if [[ -n $mime ]]; then
    need file file
    got=$(file --brief --mime-type "$work/$name.bin")
    [[ $got == "$mime" ]] || die "file says $got for $name, want $mime"
fi
case $mime in
image/png)
    # Checks every chunk CRC and inflates the image data.
    need pngcheck pngcheck
    pngcheck -q "$work/$name.bin" || die "pngcheck rejects $name"
    ;;
application/vnd.tcpdump.pcap)
    need tcpdump tcpdump
    dump=$(tcpdump -vv -nn -r "$work/$name.bin" 2>&1) || die "tcpdump cannot read $name: $dump"
    [[ $dump != *bad* ]] || die "tcpdump finds a bad checksum in $name:"$'\n'"$dump"
    frames=$(grep -c 'proto UDP' <<<"$dump") || true
    sums=$(grep -c 'udp sum ok' <<<"$dump") || true
    [[ $frames -gt 0 && $sums -eq $frames ]] ||
        die "want a verified UDP checksum in each of the $frames frames of $name:"$'\n'"$dump"
    ;;
esac

# Reverse translation: nine bytes of source per byte, and back to the same.
# Relative output name: a dot anywhere in it, even in a directory, would
# keep qvrlt from adding the extension.
(cd "$work" && "$qvrlt" -r "$OLDPWD/$expected" -o round </dev/null >/dev/null) ||
    die "qvrlt -r $expected failed"
[[ -f $work/round.qvrl ]] || die "qvrlt -r -o round did not write round.qvrl"
size=$(stat -c %s "$expected") rsize=$(stat -c %s "$work/round.qvrl")
((rsize == 9 * size)) || die "reverse of $size bytes is $rsize bytes, want $((9 * size))"
"$qvrlt" "$work/round.qvrl" -o "$work/round.bin" </dev/null >/dev/null || die "translating round.qvrl failed"
cmp "$expected" "$work/round.bin" || die "reverse translation of $name does not translate back"

# Same-file labels follow the input name, so an absolute path works from
# any working directory.
mkdir "$work/elsewhere"
abs=$PWD/$source
(cd "$work/elsewhere" && "$qvrlt" "$abs" -o far.bin </dev/null >/dev/null) ||
    die "$name does not translate from another working directory"
cmp "$expected" "$work/elsewhere/far.bin" || die "$name differs when translated from elsewhere"
echo "$name: ok"
