#!/bin/bash
# make_rule.sh QVRLT SOURCE_DIR: the README's Makefile pattern rule, as
# written, builds an example's bytes with the built qvrlt and qvrlt-check
# first on PATH, does nothing more while nothing changed, and builds again
# when a label definition file that a source expands changes.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
qvrlt=$1 src=$2
need make make
[[ $(basename "$qvrlt") == qvrlt ]] || die "$qvrlt: the README calls the program qvrlt"
[[ -x $(dirname "$qvrlt")/qvrlt-check ]] || die "no qvrlt-check beside $qvrlt"
rule=$(readme_block "$src/README.md" '**Make**')
PATH=$(cd "$(dirname "$qvrlt")" && pwd):$PATH

cd "$work"
printf '%s\n' "$rule" >Makefile
cp "$src/examples/hello.qvrl" .
log=$(make hello.bin 2>&1) || die "make hello.bin with the README's rule failed:"$'\n'"$log"
cmp hello.bin "$src/examples/expected/hello.bin" || die "the README's rule made wrong bytes"
log=$(make hello.bin 2>&1)
[[ $log == *'is up to date'* ]] || die "make ran again with nothing changed:"$'\n'"$log"

printf '*b@labels.qvrl* - a label from another file\n' >fixture.qvrl
printf '(b) 01000010;\n' >labels.qvrl
make fixture.bin >/dev/null 2>&1 || die "make fixture.bin failed"
[[ $(cat fixture.bin) == B ]] || die "fixture.bin holds '$(cat fixture.bin)', want 'B'"
log=$(make fixture.bin 2>&1)
[[ $log == *'is up to date'* ]] || die "make ran again with nothing changed:"$'\n'"$log"
# A second's wait, so the change is newer also where time stamps are coarse.
sleep 1
printf '(b) 01000011;\n' >labels.qvrl
log=$(make fixture.bin 2>&1) || die "make fixture.bin after the label file changed failed:"$'\n'"$log"
[[ $(cat fixture.bin) == C ]] || die "after labels.qvrl changed, fixture.bin holds '$(cat fixture.bin)', want 'C'"
echo "the README's Makefile rule works"
