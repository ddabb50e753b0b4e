#!/usr/bin/env bash
# qvrlt-dump -r interrupted by SIGINT, SIGTERM or SIGHUP: while it writes, the signal waits for the last run,
# so the file holds all of the edit, and then ends the program by that signal; before, nothing is written.
# The edit changes every other byte of 4 MiB, a million runs, so that writing lasts long enough to be hit.
set -euo pipefail
dump=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need perl perl
need paste coreutils

head -c 4M /dev/zero > zero.bin
cp zero.bin old.bin
perl -e 'print "\xff\x00" x (1 << 21)' > new.bin
"$dump" old.bin old.qvrl
"$dump" new.bin new.qvrl
# The digits of new.bin under the header and comments of old.bin: the dump of old.bin, edited.
sed 1,3d new.qvrl | cut -c1-36 > digits
sed 1,3d old.qvrl | cut -c37- > comments
{
  head -n 3 old.qvrl
  paste -d '' digits comments
} > edited.qvrl
rm new.qvrl old.qvrl digits comments

# interrupt SIGNAL WHEN: signals -r once it has said its first runs (writing), or at once (reading).
interrupt() {
  local signal=$1 when=$2
  cp zero.bin old.bin
  : > err
  env --default-signal=INT,TERM,HUP "$dump" -r edited.qvrl 2> err &
  local pid=$!
  if [[ $when == writing ]]; then
    for _ in $(seq 2000); do
      [[ -s err ]] && break
      sleep 0.005
    done
    [[ -s err ]] || fail "$signal: no run said before the signal"
  fi
  kill -s "$signal" "$pid" 2> /dev/null || true
  local status=0
  wait "$pid" 2> /dev/null || status=$?
  local expected=$((128 + $(kill -l "$signal")))
  if ((status == 0)); then
    skip_part "$signal while $when: -r ended before the signal came"
  elif ((status != expected)); then
    fail "$signal while $when: status $status, expected $expected (killed by $signal): $(tail -n 1 err)"
  fi
  if [[ $when == writing ]]; then
    cmp -s old.bin new.bin || fail "$signal while writing: the file does not hold all of the edit"
  elif ! cmp -s old.bin new.bin && ! cmp -s old.bin zero.bin; then
    fail "$signal while reading: the file holds part of the edit"
  fi
}

for signal in INT TERM HUP; do
  interrupt "$signal" writing
  interrupt "$signal" reading
done
finish "a signal during -r leaves all of the edit or none of it"
