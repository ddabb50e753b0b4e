#!/usr/bin/env bash
# Under an address-space limit just large enough to start the program, every command ends as a run of
# this program does: with its own status, or the loader's 127 when it cannot even be loaded. An abort
# ("terminate called ...", status 134) is never one of them.
set -euo pipefail
qvrlt=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ ${2:-} == sanitized ]]; then skip "the sanitizers reserve more address space than any limit here"; fi

printf '01000001\n' > a.qvrl
printf '(a)01;*a@*x' > bad.qvrl
printf '7\n' > exit.keys

# run LIMIT ARGS...: the status of one command under the limit, in KiB.
run() {
  local limit=$1
  shift
  status=0
  # The shell itself may fail to allocate before it starts the program; that says nothing of qvrlt.
  (ulimit -v "$limit"; exec "$qvrlt" "$@" < exit.keys > /dev/null 2> err) 2> /dev/null || status=$?
}

# The smallest limit, in steps of 32 KiB, at which the help screen comes up.
start=1024
until run "$start" -h && ((status == 0)); do
  start=$((start + 32))
  ((start < 65536)) || { fail "the help screen never came up below 64 MiB"; finish ""; }
done

for ((limit = start - 512; limit <= start + 2048; limit += 8)); do
  for args in "-h" "-v" "a.qvrl -o out.bin" "-r a.qvrl -o out.qvrl" "bad.qvrl -o bad.bin" "-8 a.qvrl" "--interface"; do
    # shellcheck disable=SC2086
    run "$limit" $args
    if ((status == 134 || status == 139)) || grep -q 'terminate called' err; then
      fail "ulimit -v $limit; qvrlt $args: status $status, $(head -c 200 err)"
    fi
  done
done

finish "memory limits: no command aborts, from $((start - 512)) to $((start + 2048)) KiB"
