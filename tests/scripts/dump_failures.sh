#!/usr/bin/env bash
# dump_failures.sh DUMP: what a case row cannot show of qvrlt-dump's failures. A reader of a pipe that goes
# away ends it by SIGPIPE, or with status 2 when SIGPIPE is ignored, silently either way; a closed or full
# standard output is status 2 with a message; an output file cut short by the size limit or a signal is
# removed, never left half-written; -r on a full disk refuses before it writes. And memory does not grow with
# the input.
set -euo pipefail
dump=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
programs_start "$dump"

head -c $((8 * 1048576)) /dev/urandom > big.bin
printf 'abc' > small.bin

# expect_run WANT_STATUS WANT_STDERR DESCRIPTION: the last run's status and standard error (in err).
expect_run() {
  local status=$1 errors=$2
  [[ $got == "$status" ]] || fail "$3: status $got, expected $status"
  [[ $(cat err) == "$errors" ]] || fail "$3: standard error '$(cat err)', expected '$errors'"
}

# pipe_status COMMAND...: the status of the dump in `COMMAND | head -n 1`.
pipe_status() {
  set +e
  "$@" 2> err | head -n 1 > /dev/null
  got=${PIPESTATUS[0]}
  set -e
}
pipe_status "$dump" big.bin
expect_run 141 "" "a reader that goes away"
got=0; (trap '' PIPE; pipe_status "$dump" big.bin; exit "$got") || got=$?
expect_run 2 "" "a reader that goes away, SIGPIPE ignored"
got=0; "$dump" small.bin 2> err >&- || got=$?
expect_run 2 "qvrlt-dump: standard output: Bad file descriptor" "standard output closed"
got=0; "$dump" --version 2> err >&- || got=$?
expect_run 2 "qvrlt-dump: standard output: Bad file descriptor" "--version, standard output closed"
got=0; "$dump" small.bin 2> err > /dev/full || got=$?
expect_run 2 "qvrlt-dump: standard output: No space left on device" "standard output full"
got=0; "$dump" small.bin 2> err >> small.bin || got=$?
expect_run 2 "qvrlt-dump: standard output: is the input file" "standard output appending to the input"
[[ $(cat small.bin) == abc ]] || fail "standard output appending to the input: the input changed"
got=0; "$dump" - 2> err <&- > /dev/null || got=$?
expect_run 2 "qvrlt-dump: standard input: Bad file descriptor" "standard input closed"
got=0; "$dump" 2> err < . > /dev/null || got=$?
expect_run 2 "qvrlt-dump: standard input: Is a directory" "standard input a directory"

# A read that fails is never taken for the end of the input.
if [[ -r /proc/self/mem ]]; then
  got=0; "$dump" -l 3 /proc/self/mem out.qvrl 2> err || got=$?
  expect_run 2 "qvrlt-dump: /proc/self/mem: Input/output error" "a failing read"
  [[ ! -e out.qvrl ]] || fail "a failing read: out.qvrl left behind"
fi

# Past the size limit (in 1 KiB blocks) a write fails: the partial output goes.
got=0; (ulimit -f 64; "$dump" big.bin out.qvrl 2> err) || got=$?
expect_run 2 "qvrlt-dump: out.qvrl: File too large" "past the size limit"
[[ ! -e out.qvrl ]] || fail "past the size limit: out.qvrl left behind"
echo kept > target
ln -s target link.qvrl
got=0; (ulimit -f 64; "$dump" big.bin link.qvrl 2> err) || got=$?
expect_run 2 "qvrlt-dump: link.qvrl: File too large" "past the size limit through a link"
[[ -L link.qvrl && -e target && ! -s target ]] || fail "through a link: the link not kept or its file not emptied"

# A signal while it writes: the dump reads a FIFO held open here, so it waits with its output created.
for signal in INT TERM HUP; do
  rm -f out.qvrl in.fifo
  mkfifo in.fifo
  env --default-signal=INT,TERM,HUP "$dump" in.fifo out.qvrl 2> err &
  pid=$!
  exec 3> in.fifo
  head -c 100000 big.bin >&3
  for _ in $(seq 100); do [[ -s out.qvrl ]] && break; sleep 0.05; done
  [[ -s out.qvrl ]] || fail "$signal: no output on disk before the signal"
  kill -s "$signal" "$pid"
  got=0; wait "$pid" 2> /dev/null || got=$?
  exec 3>&-
  expect_run $((128 + $(kill -l "$signal"))) "" "$signal while writing"
  [[ ! -e out.qvrl ]] || fail "$signal while writing: partial output left behind"
done

# Memory stays flat: 64 MiB from a pipe take no more than 1 KiB does, give or take 1 MiB.
peak_kib() { /usr/bin/time -f %M -o rss "$dump" "$@" > /dev/null 2>&1 < <(head -c "$size" /dev/zero); cat rss; }
if [[ -x /usr/bin/time ]]; then
  size=1024; small=$(peak_kib -)
  size=$((64 * 1048576)); large=$(peak_kib -)
  ((large - small < 1024)) || fail "peak memory grows with the input: $small KiB for 1 KiB, $large KiB for 64 MiB"
else
  skip_part "peak memory: no /usr/bin/time (Debian package time)"
fi

# -r into a sparse range on a full disk: the blocks are reserved first, so the refusal comes before any write.
# Needs a small file system of its own, a tmpfs mounted in a mount namespace, which only root may make.
full_disk_test() {
  local fs=$work/small
  mkdir "$fs"
  mount -t tmpfs -o size=1m tmpfs "$fs" || exit 77
  truncate -s 4m "$fs/sparse.bin"
  "$dump" -s 1M -l 2M "$fs/sparse.bin" edited.qvrl
  sed -i '4s/^0/1/;$s/^0/1/' edited.qvrl
  local status=0
  "$dump" -r edited.qvrl 2> err || status=$?
  ((status == 2)) || { echo "status $status: $(cat err)"; exit 1; }
  grep -q 'cannot reserve the range.s blocks: No space left on device; nothing written$' err ||
    { echo "standard error: $(cat err)"; exit 1; }
  cmp -s "$fs/sparse.bin" <(head -c 4m /dev/zero) || { echo "bytes written"; exit 1; }
  (($(stat -c %b "$fs/sparse.bin") == 0)) || { echo "blocks left allocated"; exit 1; }
}
if ((EUID == 0)) && command -v unshare > /dev/null; then
  status=0
  out=$(export -f full_disk_test; export dump work; unshare -m bash -c 'set -uo pipefail; full_disk_test' 2>&1) ||
    status=$?
  if ((status == 77)); then
    skip_part "-r on a full disk: cannot mount a tmpfs here"
  elif ((status != 0)); then
    fail "-r on a full disk: $out"
  fi
else
  skip_part "-r on a full disk: needs root for a small tmpfs"
fi

finish "qvrlt-dump fails as it should, and its memory stays flat"
