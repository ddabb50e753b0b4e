#!/usr/bin/env bash
# What cannot be written to standard output (a full device, a write past the size limit, descriptor 1
# closed at start) is said on standard error instead; a run that would succeed then fails with 144.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
qvrlt=$1

printf '01000001\n' > a.qvrl
printf '01x' > bad.qvrl
lost='Unsuccessful execution of the process: "flush_stdout()".	(Error Code: 400)'
bad='Ln 1, col 3: Unrecognized character: "x".	(Error Code: 200)'

# expect WHAT STATUS ERRORS: compares the last run's status and standard error.
expect() {
  ((status == $2)) || fail "$1: status $status, expected $2"
  [[ $(cat err) == "$3" ]] || fail "$1: said '$(head -c 300 err)'"
}

for args in "-h" "-v" "-8 a.qvrl" "--monitor a.qvrl -o out.bin"; do
  # shellcheck disable=SC2086
  "$qvrlt" $args > said 2> /dev/null
  { cat said; echo "$lost"; } > expected
  for redirect in /dev/full closed; do
    status=0
    # shellcheck disable=SC2086
    if [[ $redirect == closed ]]; then "$qvrlt" $args >&- 2> err || status=$?; else "$qvrlt" $args > "$redirect" 2> err || status=$?; fi
    ((status == 144)) || fail "qvrlt $args, standard output $redirect: status $status, expected 144"
    cmp -s expected err || fail "qvrlt $args, standard output $redirect: said '$(head -c 300 err)'"
  done
done
# The translation itself was complete; only its trace was lost.
[[ $(cat out.bin) == A ]] || fail "output of the traced run is not complete"
# Nothing to say, nothing lost: a quiet translation to a full standard output succeeds.
"$qvrlt" a.qvrl -o quiet.bin > /dev/full
"$qvrlt" a.qvrl -o quiet.bin >&-

# An error keeps its own status, and its message reaches standard error.
for redirect in /dev/full closed; do
  status=0
  if [[ $redirect == closed ]]; then "$qvrlt" bad.qvrl >&- 2> err || status=$?; else "$qvrlt" bad.qvrl > "$redirect" 2> err || status=$?; fi
  expect "error with standard output $redirect" 200 "$bad"
done

# Standard output closed at start cannot take an output: the /dev/null there would lose every byte.
ln -s /dev/stdout so.link
ln -s so.link so.link2
for name in /dev/stdout /proc/self/fd/1 /dev/fd/1 so.link so.link2; do
  for args in "a.qvrl" "-r a.qvrl"; do
    status=0
    # shellcheck disable=SC2086
    "$qvrlt" $args -o "$name" >&- 2> err || status=$?
    expect "qvrlt $args -o $name with standard output closed" 145 "Could not open output file: \"$name\".	(Error Code: 401)"
  done
done
# /dev/null named as itself is a device like any other.
status=0
"$qvrlt" a.qvrl -o /dev/null >&- 2> err || status=$?
expect "output /dev/null with standard output closed" 0 ""

# A write to standard output past the size limit: the error of the output reaches standard error.
head -c 100000 /dev/zero > big.bin
status=0
(ulimit -f 1; exec "$qvrlt" -r big.bin -o /dev/stdout > so.txt 2> err) || status=$?
expect "reverse to standard output past the size limit" 144 'Unsuccessful execution of the process: "reverse()".	(Error Code: 400)'

finish "stdout failures: messages on standard error, status 144 for a run that would succeed"
