#!/usr/bin/env bash
# A source read from a pipe or FIFO cannot be opened again for its own definitions: that would read bytes
# translation has not reached yet. Such an expansion fails as an open that failed; other files still serve.
set -euo pipefail
qvrlt=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Sources come through process substitution: a pipe, whose writer a program that stops early cannot kill
# as it would the left side of a pipeline under pipefail.
# expect WHAT STATUS STDOUT: compares the last run's status and standard output.
expect() {
  ((status == $2)) || fail "$1: status $status, expected $2"
  [[ $(cat stdout) == "$3" ]] || fail "$1: printed '$(head -c 300 stdout)'"
}
cannot_open() {
  printf 'Ln %s: Could not open label definition location file: "%s".\t(Error Code: 305)' "$1" "$2"
}

perl -e 'print "*a@*\n", "01000011\n" x 10000, "(a)01000001;\n"' > s.qvrl
printf '(a)01000001;' > defs.qvrl

# Read as a file, also through /dev/stdin, the source expands its own definition.
"$qvrlt" /dev/stdin -o file.bin < s.qvrl
[[ $(head -c 1 file.bin) == A && $(wc -c < file.bin) == 10001 ]] || fail "a source on /dev/stdin as a file: wrong output"

status=0
"$qvrlt" /dev/stdin -o p.bin < <(cat s.qvrl) > stdout || status=$?
expect "empty path from a pipe" 49 "$(cannot_open '1, col 1' /dev/stdin)"
[[ ! -e p.bin ]] || fail "empty path from a pipe left p.bin"

status=0
"$qvrlt" --monitor /dev/stdin -o p.bin < <(printf '0\n *a@*(a)01;') > stdout || status=$?
expect "empty path from a pipe, traced" 49 "$(printf '%s\t| Ln 1, col 1\n' 'Opening input and output files.' \
  'Successfully opened output file!' 'Successfully opened input file!')
$(printf '%s\t| Ln 2, col 2\n' 'Label detected.' 'Found name of label.' 'Found location of label.' \
  'Failed to open location of definition.')
$(cannot_open '2, col 2' /dev/stdin)"

for path in /dev/stdin /proc/self/fd/0 /dev/fd/0; do
  status=0
  "$qvrlt" /dev/stdin -o p.bin < <(printf '*a@ %s *(a)01;' "$path") > stdout || status=$?
  expect "path $path to the piped source itself" 49 "$(cannot_open '1, col 1' "$path")"
done

# Another file still gives its definitions to a piped source.
status=0
"$qvrlt" /dev/stdin -o p.bin < <(printf '*a@defs.qvrl*') > stdout || status=$?
expect "other definition file from a pipe" 0 ""
[[ $(cat p.bin) == A ]] || fail "other definition file from a pipe: wrong output"

# A FIFO named as the source, by its own name and by the empty path.
mkfifo src.fifo
for expansion in '*a@*' '*a@src.fifo*' '*a@./src.fifo*'; do
  printf '%s(a)01;' "$expansion" > src.fifo &
  status=0
  "$qvrlt" src.fifo -o p.bin > stdout || status=$?
  wait
  path=${expansion#*@}
  path=${path%\*}
  expect "FIFO source with $expansion" 49 "$(cannot_open '1, col 1' "${path:-src.fifo}")"
done

# The menu reads its source from the FIFO the same way.
printf '*a@*(a)01;' > src.fifo &
status=0
printf '1\nsrc.fifo\n\n' | "$qvrlt" --interface > stdout || status=$?
wait
((status == 49)) || fail "menu with a FIFO source: status $status, expected 49"
[[ $(tail -c 120 stdout) == *"$(cannot_open '1, col 1' src.fifo)" ]] || fail "menu with a FIFO source: $(tail -c 200 stdout)"

finish "piped sources: no expansion reads the pipe again"
