#!/usr/bin/env bash
# The C++ sources in src/ and tests/ are laid out as .clang-format says. Other versions of clang-format lay
# out some constructs differently from version 14, so with no clang-format 14 the test reports skipped.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$1
formatter=
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" > /dev/null && [[ $("$candidate" --version) == *"version 14."* ]]; then
    formatter=$candidate
    break
  fi
done
[[ -n $formatter ]] || skip "no clang-format 14 (Debian package clang-format-14)"

cd "$root"
mapfile -t sources < <(find src tests -name '*.cpp' -o -name '*.h' | sort)
((${#sources[@]} > 0)) || die "no sources found under $root/src and $root/tests"
"$formatter" --dry-run --Werror "${sources[@]}" || die "run $formatter -i on the files above"
finish "${#sources[@]} sources laid out as .clang-format says"
