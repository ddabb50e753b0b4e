#!/usr/bin/env bash
# Every script in the tree, and every one the documentation tells people to run, is executable in git,
# so a fresh clone runs it as written; only a library that says it is sourced is not.
set -euo pipefail
root=$(realpath "$1")
cd "$root"
if ! git rev-parse --git-dir > /dev/null 2>&1; then
  echo "skipped: not a git checkout"
  exit 77
fi
named=$(grep -ohE '\b[A-Za-z0-9_./-]+\.(sh|pl)\b' README.md man/qvrlt.1 fuzz/README.md bench/README.md | sort -u)
failures=0
for script in $(git ls-files '*.sh' '*.pl') $named; do
  [[ $(head -1 "$script") == '# Sourced'* ]] && continue
  mode=$(git ls-files -s -- "$script" | cut -d' ' -f1)
  if [[ -z $mode ]]; then
    echo "FAIL: $script is named in the documentation but not in git"
    failures=$((failures + 1))
  elif [[ $mode != 100755 ]]; then
    echo "FAIL: $script has mode $mode in git, not 100755"
    failures=$((failures + 1))
  elif [[ $(head -c 2 "$script") != '#!' ]]; then
    echo "FAIL: $script has no #! line"
    failures=$((failures + 1))
  fi
done
((failures == 0)) || exit 1
echo "every script is executable in git"
