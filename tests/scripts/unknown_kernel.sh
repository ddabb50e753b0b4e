#!/usr/bin/env bash
# Builds the kernel choice forced to a kernel that exists, which must succeed, then to a name nobody
# defined, which must fail with a message naming it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cmake=$1 project=$2 compiler=$3

build() {
  "$cmake" -S "$project" -B "$work/build" -DCMAKE_CXX_COMPILER="$compiler" -DQVRLT_KERNEL="$1" > "$work/log" 2>&1 &&
    "$cmake" --build "$work/build" >> "$work/log" 2>&1
}

build scalar || { cat "$work/log"; die "the choice of a known kernel does not build"; }
unknown=kernel_nobody_defined
if build "$unknown"; then
  die "a build forced to \"$unknown\" succeeded"
fi
grep -q "names no kernel of this build: $unknown" "$work/log" || {
  cat "$work/log"
  die "the failed build does not name \"$unknown\""
}
echo "a build forced to \"$unknown\" fails and names it"
