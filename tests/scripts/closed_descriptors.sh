#!/usr/bin/env bash
# Started with standard input, output or error closed, the program must not let a file it opens take
# that number: the menu would read its commands from a source, or traces would land in the output.
set -euo pipefail
qvrlt=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
expect_status() {  # expect_status WHAT EXPECTED ACTUAL
  (($2 == $3)) || fail "$1: status $3, expected $2"
}

printf '01000001\n' > a.qvrl

# The menu on a closed standard input reads an empty one: it shows the menu once and ends.
status=0
"$qvrlt" --interface > empty.out < /dev/null || status=$?
expect_status "menu on empty input" 0 "$status"
status=0
"$qvrlt" --interface > closed.out <&- || status=$?
expect_status "menu on closed input" 0 "$status"
cmp -s empty.out closed.out || fail "menu on closed input printed something else than on empty input"
grep -q 'ENTER OPTION NUMBER: $' closed.out || fail "menu on closed input did not show the menu"

# A directory as standard input cannot be read either; it ends the menu the same way.
status=0
"$qvrlt" --interface > directory.out < . || status=$?
expect_status "menu on a directory as input" 0 "$status"
cmp -s empty.out directory.out || fail "menu on a directory as input printed something else than on empty input"

# Translation with closed input: the source is not read from where standard input was.
status=0
"$qvrlt" a.qvrl -o in-closed.bin <&- || status=$?
expect_status "translation with closed input" 0 "$status"
[[ $(cat in-closed.bin) == A ]] || fail "translation with closed input wrote $(od -c in-closed.bin | head -2)"

# Traces with standard output closed go to standard error, never into the output file.
status=0
"$qvrlt" --monitor a.qvrl -o out-closed.bin >&- 2> traces || status=$?
expect_status "monitored translation with closed output" 144 "$status"
grep -q '^Opening input and output files' traces || fail "monitored translation with closed output: no traces on standard error"
[[ $(cat out-closed.bin) == A ]] || fail "monitored translation with closed output wrote $(od -c out-closed.bin | head -2)"

# An error with every standard descriptor closed still ends with its code and removes the output.
printf '01x' > bad.qvrl
status=0
"$qvrlt" bad.qvrl -o bad.bin <&- >&- 2>&- || status=$?
expect_status "error with all standard descriptors closed" 200 "$status"
[[ ! -e bad.bin ]] || fail "error with all standard descriptors closed left bad.bin"

# Reverse translation with standard output and error closed.
status=0
"$qvrlt" -r a.qvrl -o rev.qvrl >&- 2>&- || status=$?
expect_status "reverse with closed output" 0 "$status"
printf '00110000\n00110001\n00110000\n00110000\n00110000\n00110000\n00110000\n00110001\n00001010\n' > rev.expected
cmp -s rev.qvrl rev.expected || fail "reverse with closed output wrote something else"

finish "closed descriptors: menu, translation and errors behave as with open ones"
