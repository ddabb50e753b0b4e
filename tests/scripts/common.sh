# Sourced by the script tests: a work directory of their own, removed at the end, and a count of failures.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Ends the script: with status 1 after any failure, else saying what held.
finish() {
  if ((failures > 0)); then
    echo "$failures failures"
    exit 1
  fi
  echo "$1"
}
