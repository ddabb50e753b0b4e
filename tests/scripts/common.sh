# Sourced by every script test: its arguments that name files made absolute, a work directory of its own
# as the current directory (removed at the end), and how a test ends. `fail` counts a failure and goes on,
# `die` fails at once, `skip` reports the test skipped (status 77), `skip_part` notes a part left out, so
# that the test reports skipped instead of passed, and `need` skips a test whose tool is missing.

# The work happens elsewhere: every argument that names something here becomes an absolute path.
absolute_arguments=()
for argument in "$@"; do
  if [[ -e $argument ]]; then
    absolute_arguments+=("$(realpath -s -- "$argument")")
  else
    absolute_arguments+=("$argument")
  fi
done
set -- "${absolute_arguments[@]}"
unset absolute_arguments argument

started_in=$PWD
work=$(mktemp -d)
failures=0
skipped_parts=()
exit_actions=()

# at_exit COMMAND: run when the script ends, before its work directory is removed.
at_exit() {
  exit_actions+=("$1")
}

# Ends the script with status 1 after any failure, else with 77 after any part skipped; else returns.
verdict() {
  if ((failures > 0)); then
    echo "$failures failures"
    exit 1
  fi
  if ((${#skipped_parts[@]} > 0)); then
    printf 'skipped: %s\n' "${skipped_parts[@]}"
    exit 77
  fi
}

# A script that ends without `finish` still cannot pass over a failure or a skipped part.
end_script() {
  local status=$? action
  for action in "${exit_actions[@]}"; do
    eval "$action" || true
  done
  cd / && rm -rf "$work"
  if ((status == 0)); then verdict; fi
}
trap end_script EXIT
cd "$work"

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

die() {
  echo "FAIL: $*"
  exit 1
}

skip() {
  echo "skipped: $*"
  ((failures == 0)) || exit 1
  exit 77
}

skip_part() {
  echo "skipped part: $*"
  skipped_parts+=("$*")
}

# need TOOL PACKAGE: without TOOL the test cannot run, which is a skip, never a pass.
need() {
  command -v "$1" > /dev/null 2>&1 || skip "no $1 (Debian package $2, which tools/install-deps.sh installs)"
}

# Ends the script: with status 1 after any failure, 77 after any part skipped, else saying what held.
finish() {
  verdict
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
    ((status == 0)) || die "$program --version exits $status"
  done
}
