#!/usr/bin/env bash
# Cross-compiles the program for arm64, once per kernel named, and checks that qemu-aarch64 runs it. Exits 77,
# which CTest reports as skipped, when the cross compiler or qemu is missing or emulation does not work, and
# then leaves no arm64 program behind, so the tests that run them skip too instead of testing an old build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cmake=$1 source=$2 build=$3 generator=$4
read -r -a kernels <<< "$5"
# qvrlt-dump comes with each, for its round trips.
programs=("${kernels[@]/#/$build/qvrlt_}" "${kernels[@]/#/$build/qvrlt-dump_}")
rm -f "${programs[@]}"

no_arm64() {
  rm -f "${programs[@]}"
  skip "$@"
}

command -v aarch64-linux-gnu-g++ > /dev/null ||
  no_arm64 "no aarch64-linux-gnu-g++ (Debian package g++-aarch64-linux-gnu)"
command -v qemu-aarch64 > /dev/null || no_arm64 "no qemu-aarch64 (Debian package qemu-user)"

log=$build/build.log
mkdir -p "$build"
if ! { "$cmake" -S "$source" -B "$build" -G "$generator" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/aarch64-linux-gnu.cmake" \
         -DCMAKE_BUILD_TYPE=Release -DQVRLT_WERROR=ON -DQVRLT_TESTS=OFF -DQVRLT_FORCED_KERNELS="$(IFS=';'; echo "${kernels[*]}")" &&
       "$cmake" --build "$build" --parallel 4; } > "$log" 2>&1; then
  cat "$log"
  rm -f "${programs[@]}"
  die "the arm64 build failed"
fi

for program in "${programs[@]}"; do
  status=0
  output=$(qemu-aarch64 "$program" --version 2>&1) || status=$?
  ((status == 0)) || no_arm64 "qemu-aarch64 does not run $program (status $status): $output"
done
echo "built for arm64 and runs under qemu-aarch64: ${programs[*]}"
