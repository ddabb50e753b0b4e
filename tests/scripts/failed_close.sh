#!/usr/bin/env bash
# A close of the output that fails (EIO) still leaves it emptied and removed, so that another name of the
# file keeps no bytes of a run that failed; an output that closed cleanly is never emptied. The failure
# is injected by a preloaded close() that fails for one file.
set -euo pipefail
qvrlt=$(realpath "$1")
shim_source=$(realpath "$(dirname "${BASH_SOURCE[0]}")/failing_close.c")
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

compiler=$(command -v cc || command -v gcc || true)
[[ -n $compiler ]] || skip "no C compiler to build the failing close"
"$compiler" -shared -fPIC -o failing_close.so "$shim_source" -ldl
# A sanitizer's runtime wants to be loaded first; the preloaded close only has to come before the C library.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

printf '01000001\n' > a.qvrl
# run_failing NAME ARGS...: runs qvrlt with close() of NAME (in this directory) failing.
run_failing() {
  local name=$1
  shift
  status=0
  QVRLT_FAIL_CLOSE=$PWD/$name LD_PRELOAD=$PWD/failing_close.so "$qvrlt" "$@" > stdout || status=$?
}
failed() {
  printf 'Unsuccessful execution of the process: "%s".\t(Error Code: 400)' "$1"
}

for process in translate reverse; do
  flag=
  [[ $process == reverse ]] && flag=-r
  rm -f out.bin keep.bin target.bin out.link
  # A hard link made before the run: it shares the bytes, and must not keep them.
  echo old > out.bin
  ln out.bin keep.bin
  run_failing out.bin $flag a.qvrl -o out.bin
  ((status == 144)) || fail "$process, failing close: status $status, expected 144"
  [[ $(cat stdout) == "$(failed "$process()")" ]] || fail "$process, failing close: said '$(cat stdout)'"
  [[ ! -e out.bin ]] || fail "$process, failing close: out.bin left behind"
  [[ -e keep.bin && ! -s keep.bin ]] || fail "$process, failing close: the other name kept $(wc -c < keep.bin) bytes"

  # Through a link to a file that was there before: the link stays, the file is emptied.
  echo old > target.bin
  ln -s target.bin out.link
  run_failing target.bin $flag a.qvrl -o out.link
  ((status == 144)) || fail "$process, failing close through a link: status $status, expected 144"
  [[ -L out.link && -e target.bin && ! -s target.bin ]] || fail "$process, failing close through a link: file not emptied"

  # A close that succeeds, with the failing close loaded for another file, leaves the whole output.
  rm -f out.bin keep.bin
  echo old > out.bin
  ln out.bin keep.bin
  run_failing other.bin $flag a.qvrl -o out.bin
  ((status == 0)) || fail "$process, clean close: status $status"
  expected=A
  [[ $process == reverse ]] && expected=$'00110000\n00110001\n00110000\n00110000\n00110000\n00110000\n00110000\n00110001\n00001010'
  [[ $(cat keep.bin) == "$expected" && $(cat out.bin) == "$expected" ]] || fail "$process, clean close: output not complete"
done

finish "failed close: the output is emptied and removed; a clean close keeps it whole"
