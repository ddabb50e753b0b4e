#!/bin/bash
# make_rule.sh QVRLT SOURCE_DIR: the README's Makefile pattern rule, as
# written, builds an example's bytes with the built qvrlt first on PATH, and
# does nothing more while the source is unchanged.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
qvrlt=$1 src=$2
need make make
[[ $(basename "$qvrlt") == qvrlt ]] || die "$qvrlt: the README calls the program qvrlt"
rule=$(readme_block "$src/README.md" '**Make**')
PATH=$(cd "$(dirname "$qvrlt")" && pwd):$PATH

cd "$work"
printf '%s\n' "$rule" >Makefile
cp "$src/examples/hello.qvrl" .
log=$(make hello.bin 2>&1) || die "make hello.bin with the README's rule failed:"$'\n'"$log"
cmp hello.bin "$src/examples/expected/hello.bin" || die "the README's rule made wrong bytes"
log=$(make hello.bin 2>&1)
[[ $log == *'is up to date'* ]] || die "make ran again with nothing changed:"$'\n'"$log"
echo "the README's Makefile rule works"
