#!/usr/bin/env bash
# A definition file is read once in a run however many names reach it: "./defs.qvrl", "././defs.qvrl",
# its links, its absolute path. Its opens are counted by a preloaded open(); with --monitor, which keeps
# nothing, the same source opens it at every expansion, which shows the count is real.
set -euo pipefail
qvrlt=$(realpath "$1")
shim_source=$(realpath "$(dirname "${BASH_SOURCE[0]}")/counting_open.c")
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

compiler=$(command -v cc || command -v gcc || true)
[[ -n $compiler ]] || skip "no C compiler to build the counting open"
"$compiler" -shared -fPIC -o counting_open.so "$shim_source" -ldl
# A sanitizer's runtime wants to be loaded first; the preloaded open only has to come before the C library.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

printf '(A)01000001;\n- a comment (B)0;\n(B)01000010;\n' > defs.qvrl
mkdir sub
ln defs.qvrl hard.qvrl
ln -s defs.qvrl soft.qvrl
names=(defs.qvrl hard.qvrl soft.qvrl sub/../defs.qvrl "$PWD/defs.qvrl" .//defs.qvrl)
for ((i = 1; i <= 24; ++i)); do names+=("$(printf './%.0s' $(seq "$i"))defs.qvrl"); done
: > main.qvrl
expected=
for round in 1 2; do
  for name in "${names[@]}"; do
    printf '*A@%s* *B@%s*\n' "$name" "$name" >> main.qvrl
    expected+=AB
  done
done

# opens ARGS...: runs qvrlt on main.qvrl and prints how often it opened defs.qvrl.
opens() {
  rm -f opens.log out.bin
  QVRLT_COUNT_OPENS=$PWD/defs.qvrl QVRLT_OPENS_LOG=$PWD/opens.log LD_PRELOAD=$PWD/counting_open.so \
    "$qvrlt" "$@" main.qvrl -o out.bin > stdout || fail "qvrlt $*: status $?: $(cat stdout)"
  [[ $(cat out.bin 2>/dev/null) == "$expected" ]] || fail "qvrlt $*: wrong output"
  cat opens.log 2>/dev/null | wc -l
}
expansions=$((4 * ${#names[@]}))
count=$(opens)
((count == 1)) || fail "${#names[@]} names of one file, $expansions expansions: $count opens, expected 1"
count=$(opens --monitor)
((count == expansions)) || fail "with --monitor: $count opens, expected $expansions"

finish "one definition file under ${#names[@]} names: opened once, and at every expansion with --monitor"
