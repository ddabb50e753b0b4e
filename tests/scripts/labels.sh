#!/usr/bin/env bash
# Every test carries exactly one of the labels the README names, so a run by label, such as the quick
# preset, leaves no test out by accident and counts none twice.
# Usage: labels.sh CTEST BUILD_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ctest=$1 build=$2
labels=(quick kernels arm64 scripts shipped)
any="^($(IFS='|'; echo "${labels[*]}"))\$"

# count [CTEST_OPTION...]: how many tests of the build the options select.
count() {
  "$ctest" --test-dir "$build" -N "$@" | sed -n 's/^Total Tests: //p'
}

total=$(count)
labelled=0
for label in "${labels[@]}"; do
  labelled=$((labelled + $(count -L "^$label\$")))
done
((labelled == total)) || fail "the labels select $labelled tests in all, of $total"
"$ctest" --test-dir "$build" -N -LE "$any" | grep 'Test *#' > unlabelled.txt &&
  fail "tests without one of the labels ${labels[*]}:"$'\n'"$(cat unlabelled.txt)"
finish "each of the $total tests carries one label of ${labels[*]}"
