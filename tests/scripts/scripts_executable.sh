#!/usr/bin/env bash
# Every script in the tree, and every one the documentation tells people to run, is executable in git,
# so a fresh clone runs it as written; only a library that says it is sourced is not.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$1"
git rev-parse --git-dir > /dev/null 2>&1 || skip "not a git checkout"
named=$(grep -ohE '\b[A-Za-z0-9_./-]+\.(sh|pl)\b' README.md man/qvrlt.1 fuzz/README.md bench/README.md | sort -u)
for script in $(git ls-files '*.sh' '*.pl') $named; do
  [[ $(head -1 "$script") == '# Sourced'* ]] && continue
  mode=$(git ls-files -s -- "$script" | cut -d' ' -f1)
  if [[ -z $mode ]]; then
    fail "$script is named in the documentation but not in git"
  elif [[ $mode != 100755 ]]; then
    fail "$script has mode $mode in git, not 100755"
  elif [[ $(head -c 2 "$script") != '#!' ]]; then
    fail "$script has no #! line"
  fi
done
finish "every script is executable in git"
