#!/bin/bash
# make_rule.sh QVRLT SOURCE_DIR: the README's Makefile pattern rule, as
# written, builds an example's bytes with the built qvrlt and qvrlt-check
# first on PATH, does nothing more while nothing changed, builds again when a
# label definition file that a source expands changes, and, when make and
# qvrlt are killed mid-run, leaves no target that the next make takes as up
# to date. A definition file deleted or renamed rebuilds without error, and
# label paths with "$", "#" and ":" work.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
qvrlt=$1 src=$2
need make make
need setsid util-linux
[[ $(basename "$qvrlt") == qvrlt ]] || die "$qvrlt: the README calls the program qvrlt"
[[ -x $(dirname "$qvrlt")/qvrlt-check ]] || die "no qvrlt-check beside $qvrlt"
rule=$(readme_block "$src/README.md" '**Make**')
PATH=$(cd "$(dirname "$qvrlt")" && pwd):$PATH

cd "$work"
printf '%s\n' "$rule" 'held.bin: labels.qvrl' >Makefile
cp "$src/examples/hello.qvrl" .
log=$(make hello.bin 2>&1) || die "make hello.bin with the README's rule failed:"$'\n'"$log"
cmp hello.bin "$src/examples/expected/hello.bin" || die "the README's rule made wrong bytes"
log=$(make hello.bin 2>&1)
[[ $log == *'is up to date'* ]] || die "make ran again with nothing changed:"$'\n'"$log"

printf '*b@letters.qvrl* - a label from another file\n' >fixture.qvrl
printf '(b) 01000010;\n' >letters.qvrl
make fixture.bin >/dev/null 2>&1 || die "make fixture.bin failed"
[[ $(cat fixture.bin) == B ]] || die "fixture.bin holds '$(cat fixture.bin)', want 'B'"
log=$(make fixture.bin 2>&1)
[[ $log == *'is up to date'* ]] || die "make ran again with nothing changed:"$'\n'"$log"
# A second's wait, so the change is newer also where time stamps are coarse.
sleep 1
printf '(b) 01000011;\n' >letters.qvrl
log=$(make fixture.bin 2>&1) || die "make fixture.bin after the label file changed failed:"$'\n'"$log"
[[ $(cat fixture.bin) == C ]] || die "after letters.qvrl changed, fixture.bin holds '$(cat fixture.bin)', want 'C'"

# With -MP, a definition file deleted or renamed, and the source changed to
# match, rebuilds without "No rule to make target".
sleep 1
mv letters.qvrl renamed.qvrl
printf '*b@renamed.qvrl*\n' >fixture.qvrl
log=$(make fixture.bin 2>&1) || die "make fixture.bin after the label file was renamed failed:"$'\n'"$log"
[[ $(cat fixture.bin) == C ]] || die "after the rename, fixture.bin holds '$(cat fixture.bin)', want 'C'"
sleep 1
rm renamed.qvrl
printf '01000100\n' >fixture.qvrl
log=$(make fixture.bin 2>&1) || die "make fixture.bin after the label file was deleted failed:"$'\n'"$log"
[[ $(cat fixture.bin) == D ]] || die "after the deletion, fixture.bin holds '$(cat fixture.bin)', want 'D'"

# Names that Make reads only in its escapes: "$", "#" and ":" (a label path holds no blanks).
mkdir 'odd$dir#:x'
printf '(o) 01001111;\n' >'odd$dir#:x/defs.qvrl'
printf '*o@odd$dir#:x/defs.qvrl*\n' >odd.qvrl
log=$(make odd.bin 2>&1) || die "make odd.bin failed:"$'\n'"$log"
[[ $(cat odd.bin) == O ]] || die "odd.bin holds '$(cat odd.bin)', want 'O'"
log=$(make odd.bin 2>&1)
[[ $log == *'is up to date'* ]] || die "make ran odd.bin again with nothing changed:"$'\n'"$log"
sleep 1
printf '(o) 01010000;\n' >'odd$dir#:x/defs.qvrl'
log=$(make odd.bin 2>&1) || die "make odd.bin after its label file changed failed:"$'\n'"$log"
[[ $(cat odd.bin) == P ]] || die "after its label file changed, odd.bin holds '$(cat odd.bin)', want 'P'"

# held.qvrl writes a byte, then expands from a FIFO. qvrlt-check reads it
# first, served by this script; qvrlt then waits there, its partial output
# made, and make and qvrlt, in a session of their own, are killed as by a
# power loss. The label file that comes back is older than what the killed
# run wrote, as after a reboot with nothing changed.
printf '01001000\n*i@labels.qvrl*\n' >held.qvrl
printf '(i) 01101001;\n' >labels.new
sleep 1
mkfifo labels.qvrl
setsid make held.bin >killed.log 2>&1 &
builder=$!
# The writer stays open until the kill, so qvrlt, opening the FIFO after
# qvrlt-check has read it, waits for more instead of meeting its end.
timeout 60 bash -c 'exec 3>labels.qvrl; cat labels.new >&3
    until [[ -e held.bin.partial ]]; do sleep 0.05; done; kill -KILL -- "-$1"' _ "$builder" ||
    die "make never opened the label file:"$'\n'"$(cat killed.log)"
wait "$builder" 2>/dev/null || true
mv labels.new labels.qvrl
log=$(make held.bin 2>&1) || die "make held.bin after the killed run failed:"$'\n'"$log"
[[ $log != *'is up to date'* ]] || die "after a killed run, make took held.bin as up to date"
[[ $(cat held.bin) == Hi ]] || die "after a killed run, held.bin holds '$(cat held.bin)', want 'Hi'"
finish "the README's Makefile rule works"
