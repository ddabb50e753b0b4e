#!/usr/bin/env bash
# qvrlt-check -MF as a case row cannot show it: a FIFO written in place, the replaced file's mode kept,
# a new file's mode from the umask, and a check cut short by a signal leaving the old rule and no
# temporary file.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
check=$1

printf '01000001\n' > a.qvrl

mkfifo pipe
cat pipe > from_pipe &
reader=$!
"$check" -q -MF pipe a.qvrl || fail "FIFO: status $?"
wait "$reader"
[[ $(cat from_pipe) == 'a.bin: a.qvrl' ]] || fail "FIFO: read '$(cat from_pipe)'"

printf 'old\n' > kept.d
chmod 640 kept.d
"$check" -q -MF kept.d a.qvrl || fail "replaced rule: status $?"
[[ $(stat -c %a kept.d) == 640 ]] || fail "replaced rule: mode $(stat -c %a kept.d), expected 640"
[[ $(cat kept.d) == 'a.bin: a.qvrl' ]] || fail "replaced rule: holds '$(cat kept.d)'"

(umask 027 && "$check" -q -MF new.d a.qvrl) || fail "new rule: status $?"
[[ $(stat -c %a new.d) == 640 ]] || fail "new rule: mode $(stat -c %a new.d), expected 640 under umask 027"

# Standard input that never ends holds the second check until the signal comes.
mkdir cut && printf 'old\n' > cut/x.d
sleep 3 | "$check" -q -MF cut/x.d a.qvrl - &
checker=$!
sleep 0.5
kill -TERM "$checker"
status=0
wait "$checker" || status=$?
((status == 143)) || fail "interrupted: status $status, expected 143"
[[ $(cat cut/x.d) == old ]] || fail "interrupted: the old rule became '$(cat cut/x.d)'"
[[ $(ls -A cut) == x.d ]] || fail "interrupted: left $(ls -A cut | tr '\n' ' ')"

finish "qvrlt-check -MF keeps FIFOs, modes and interrupted rules"
