#!/bin/sh
# Runs an arm64 program under qemu-aarch64 with the arguments after it. Where it was not built or emulation is
# missing, says so as a build forced to a kernel the processor cannot run does, with the same status (77), so
# that the case table and the kernel comparison report a skip, not a pass or a failure; arm64.build says why.
program=$1
shift
if [ ! -x "$program" ] || ! command -v qemu-aarch64 > /dev/null 2>&1; then
  echo "qvrlt: this processor cannot run the kernel of \"$program\": no arm64 build, or no emulation" >&2
  exit 77
fi
exec qemu-aarch64 "$program" "$@"
