#!/usr/bin/env bash
# The companions end as their help says: a standard output that is full or closed fails with status 2 and
# one line naming it, whatever wrote there (a screen, a summary, a GitHub annotation, a Make rule).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
check=$1
dump=$2

printf '01000001\n' > a.qvrl
printf 'x\n' > bad.qvrl

# expect PROGRAM ARGS...: run with standard output full, then closed.
expect() {
  local name=${1##*/} status
  for redirect in full closed; do
    status=0
    if [[ $redirect == full ]]; then "$@" > /dev/full 2> err || status=$?; else "$@" >&- 2> err || status=$?; fi
    local reason="No space left on device"
    [[ $redirect == full ]] || reason="Bad file descriptor"
    ((status == 2)) || fail "${*:2}, standard output $redirect: status $status, expected 2"
    [[ $(cat err) == "$name: standard output: $reason" ]] ||
      fail "${*:2}, standard output $redirect: said '$(head -c 300 err)'"
  done
}

for args in --help --version "a.qvrl" "--format=github bad.qvrl" "-M a.qvrl"; do
  # shellcheck disable=SC2086
  expect "$check" $args
done
expect "$dump" --help
expect "$dump" --version

finish "qvrlt-check and qvrlt-dump say a lost standard output in one line, with status 2"
