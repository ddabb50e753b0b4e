#!/usr/bin/env bash
# Memcheck over the paths that allocate: a large translation, reverse translation and check, a source of
# many expansions, errors that end the program half way, and a menu session. Any leak or memory error
# fails the run with status 99.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
qvrlt=$1
need valgrind valgrind

# check NAME EXPECTED_STATUS ARGS... (standard input from $stdin)
stdin=/dev/null
check() {
  local name=$1 expected=$2
  shift 2
  local status=0
  valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
    --log-file="$name.valgrind" "$qvrlt" "$@" <"$stdin" >"$name.out" || status=$?
  if ((status != expected)) || [[ -s $name.valgrind ]]; then
    fail "$name: status $status, expected $expected"
    cat "$name.valgrind"
  fi
}

perl -e 'print "0100 0001\t01000010\n" x (1 << 18)' > large.qvrl
perl -e 'print "AB" x (1 << 18)' > large.expected
perl -e 'print map { chr } 0..255' > bytes.bin
printf '(A) 0100 - first half\n 0001 ;\n(B) 0100 0010 ;\n' > defs.qvrl
perl -e 'print "(C) 0011 ;\n", "*A\@defs.qvrl* *B\@defs.qvrl* 0100 *C\@*\n" x 1000' > labels.qvrl
perl -e 'print "ABC" x 1000' > labels.expected

check large 0 large.qvrl -o large.bin
cmp -s large.bin large.expected || fail "large: wrong output"
check labels 0 labels.qvrl -o labels.bin
cmp -s labels.bin labels.expected || fail "labels: wrong output"
check monitor 0 --monitor labels.qvrl -o monitor.bin
check reverse 0 -r bytes.bin -o bytes.qvrl
check modbytes 0 -8 labels.qvrl

# Errors end the program through one path, from inside an expansion too.
printf '%s' "$(head -c 100000 large.qvrl)x" > letter.qvrl
check letter 200 letter.qvrl -o letter.bin
printf '0100 *A@defs.qvrl* *Z@defs.qvrl*' > undefined.qvrl
check undefined 50 undefined.qvrl -o undefined.bin
printf '*A@missing*' > missing.qvrl
check missing-definitions 49 missing.qvrl
check missing-input 146 nothing.qvrl
check flag 100 --bogus

# A menu session: every option, then the end of input.
printf '1\nlabels.qvrl\nmenu.bin\n\n2\nbytes.bin\n\n\n3\nlarge.qvrl\n\n4\n5\n\n6\n\n1\nlabels.qvrl\nmenu2.bin\n\n' > menu.in
stdin=menu.in check menu 0 --interface
printf '1\nletter.qvrl\n\n' > menu-error.in
stdin=menu-error.in check menu-error 200 --interface

finish "valgrind: no leaks and no memory errors in $(ls ./*.valgrind | wc -l) runs"
