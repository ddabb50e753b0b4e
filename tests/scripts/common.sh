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

# programs_start PROGRAM...: a program that does not start would agree with another that does not, so
# each must; one this processor cannot run (it exits 77, and says why) skips the whole test.
programs_start() {
  local program status
  for program in "$@"; do
    status=0
    "$program" --version > /dev/null 2>&1 || status=$?
    if ((status == 77)); then
      "$program" --version || true
      exit 77
    fi
    ((status == 0)) || { echo "$program --version exits $status"; exit 1; }
  done
}
