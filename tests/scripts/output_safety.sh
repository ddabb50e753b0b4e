#!/usr/bin/env bash
# What a failed run leaves behind where a case row cannot show it: outputs through links to pipes and
# FIFOs, devices, a directory the user may not write, a file-size limit and memory limits.
# Usage: output_safety.sh QVRLT [sanitized]   (memory limits cannot be tested under AddressSanitizer)
set -uo pipefail
qvrlt=$(realpath "$1")
sanitized=${2:-}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

printf '01000001\n0x' > bad.qvrl
printf '01000001\n' > good.qvrl

# A link to standard output, read through a pipe: the link survives the error, whose message goes to
# standard error, not into the pipe.
ln -s /proc/self/fd/1 so.link
got=$("$qvrlt" bad.qvrl -o ./so.link 2> err | cat)
[[ -L so.link ]] || fail "link to standard output removed on error"
[[ -z $got && $(cat err) == *"(Error Code: 200)" ]] || fail "link to standard output: the pipe got '$got', standard error '$(cat err)'"
got=$("$qvrlt" good.qvrl -o ./so.link | cat)
[[ $got == A ]] || fail "link to standard output: the pipe got '$got' instead of the byte"

# A link to a FIFO: the FIFO and the link stay.
mkfifo pipe
ln -s pipe pipe.link
cat pipe > from_pipe &
reader=$!
"$qvrlt" bad.qvrl -o ./pipe.link > /dev/null
wait "$reader"
[[ -L pipe.link && -p pipe ]] || fail "link to a FIFO or the FIFO removed on error"

# Devices keep their names and survive errors, as root too. A /dev/null.bin that was there before is no
# run's doing: the runs must only make or change none. Standard output is /dev/null too, so the message
# goes to standard error.
null_bin() { stat -c '%i %s %y %z' /dev/null.bin 2> /dev/null || echo none; }
null_bin_before=$(null_bin)
"$qvrlt" bad.qvrl -o /dev/null > /dev/null 2> err
[[ $(cat err) == *"(Error Code: 200)" ]] || fail "-o /dev/null with standard output on /dev/null: said '$(cat err)'"
[[ -c /dev/null ]] || fail "/dev/null is no longer a device"
[[ $(null_bin) == "$null_bin_before" ]] || fail "-o /dev/null made or changed /dev/null.bin"
"$qvrlt" good.qvrl -o /dev/null || fail "-o /dev/null failed"
[[ $(null_bin) == "$null_bin_before" ]] || fail "-o /dev/null made or changed /dev/null.bin"
got=$("$qvrlt" good.qvrl -o /dev/stdout | od -An -tx1 | tr -d ' \n')
[[ $got == 41 ]] || fail "-o /dev/stdout into a pipe gave '$got'"
echo "kept" > log
"$qvrlt" -r good.qvrl -o /dev/stdout >> log
[[ $(head -1 log) == kept && $(wc -l < log) == 10 ]] || fail "-o /dev/stdout appending to a file: $(head -c 200 log)"

# A directory the user may not write: the file cannot be removed, so it is left empty. Root writes
# anywhere, so as root an unprivileged user makes the run, and needs a way into the work directory.
mkdir locked
perl -e 'print "01000001\n" x (1 << 20), "x"' > locked/big.qvrl
: > locked/out.bin
chmod 666 locked/out.bin
chmod 644 locked/big.qvrl
chmod 555 locked
as_user=()
if [[ $(id -u) -eq 0 ]]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chmod 711 "$work"
fi
if ((${#as_user[@]} > 0)) && ! command -v setpriv > /dev/null; then
  skip_part "the unwritable directory: as root it needs setpriv (Debian package util-linux)"
else
  status=0
  "${as_user[@]}" "$qvrlt" locked/big.qvrl -o locked/out.bin > locked.out || status=$?
  expected='Ln 1048577, col 1: Unrecognized character: "x".'$'\t''(Error Code: 200)'
  ((status == 200)) && [[ $(cat locked.out) == "$expected" ]] ||
    fail "unwritable directory: status $status, printed $(head -c 200 locked.out)"
  [[ -e locked/out.bin && ! -s locked/out.bin ]] ||
    fail "unremovable output not left empty ($(stat -c %s locked/out.bin) bytes)"
fi
chmod 755 locked

# A file-size limit fails the write instead of killing the program.
head -c 200000 /dev/urandom > big.bin
status=0
(ulimit -f 100; "$qvrlt" -r big.bin -o fs.qvrl > fs.out) || status=$?
((status == 144)) || fail "file-size limit: status $status, expected 144"
[[ $(cat fs.out) == 'Unsuccessful execution of the process: "reverse()".'$'\t''(Error Code: 400)' ]] ||
  fail "file-size limit: printed $(cat fs.out)"
[[ ! -e fs.qvrl ]] || fail "file-size limit: partial output left"

if [[ -z $sanitized ]]; then
  # Running out of memory is error 400 of the running process, and the output goes.
  perl -e 'print "*", "n" x 300000000, "@*"' > huge_name.qvrl
  status=0
  (ulimit -v 200000; "$qvrlt" huge_name.qvrl -o oom.bin > oom.out) || status=$?
  ((status == 144)) || fail "out of memory: status $status, expected 144"
  [[ $(cat oom.out) == 'Unsuccessful execution of the process: "translate()".'$'\t''(Error Code: 400)' ]] ||
    fail "out of memory: printed $(head -c 200 oom.out)"
  [[ ! -e oom.bin ]] || fail "out of memory: output left"

  # An identifier is compared as it is read, so a huge one needs no memory.
  perl -e 'print "(", "n" x 100000000, ")11;(b)01000001;"' > defs.qvrl
  printf '*b@defs.qvrl*' > uses.qvrl
  status=0
  (ulimit -v 60000; "$qvrlt" uses.qvrl -o id.bin > id.out) || status=$?
  ((status == 0)) || fail "huge identifier: status $status, printed $(head -c 200 id.out)"
  [[ $(cat id.bin 2>/dev/null) == A ]] || fail "huge identifier: wrong output"
else
  echo "skipped: memory limits under AddressSanitizer"
fi

finish "output safety: links, FIFOs and devices kept; unremovable output emptied; size and memory limits are errors"
