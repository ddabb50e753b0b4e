#!/usr/bin/env bash
# Peak memory must not grow with the input: translation (lines, and one single line), reverse translation
# and the modulus check of SIZE bytes, fed through named pipes from generators so that no such file is
# ever on disk, against the same runs on 1 KiB. Outputs go to named pipes too and are checked there.
#
#   fuzz/limits.sh QVRLT [SIZE]     SIZE in bytes, or with K, M or G (default 4G); prints a table
#
# Fails when a run over SIZE needs more than SLACK_KIB (default 1024) of resident memory beyond the same
# run over 1 KiB, or when an output is wrong; reports skipped (status 77) without /usr/bin/time.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tests/scripts/common.sh"
qvrlt=$1
size=${2:-4G}
slack=${SLACK_KIB:-1024}
[[ -x /usr/bin/time ]] || skip "no /usr/bin/time (Debian package time)"
bytes() {
  local n=${1%[KMG]}
  case $1 in
    *K) echo $((n << 10)) ;;
    *M) echo $((n << 20)) ;;
    *G) echo $((n << 30)) ;;
    *) echo "$n" ;;
  esac
}
size=$(bytes "$size")

# The generators and readers of a failed run would hold the pipes open.
at_exit 'kill $(jobs -p) 2> /dev/null'
mkfifo in.fifo out.fifo

# The digits of "AB" and a line feed: 17 source bytes for 2 output bytes.
export LINE=0100000101000010
source_lines() { yes "$LINE" | head -n "$1"; }
source_one_line() { yes "$LINE" | head -n "$1" | tr -d '\n'; }
expected_ab() { yes AB | head -n "$1" | tr -d '\n'; }
zeros() { head -c "$1" /dev/zero; }
reversed_zeros() { yes 00000000 | head -n "$1"; }

report=()
peak=0
# measure NAME GENERATOR CONSUMER ARGS...: runs qvrlt ARGS between the two pipes; sets $peak (KiB).
measure() {
  local name=$1 generator=$2 consumer=$3
  shift 3
  local start=$SECONDS
  /usr/bin/time -v -o time.txt "$qvrlt" "$@" >stdout.txt &
  local program=$!
  if [[ $consumer != - ]]; then
    bash -c "$consumer" <out.fifo >consumer.txt &
  fi
  local reader=$!
  bash -c "$generator" >in.fifo &
  local writer=$!
  local status=0
  wait "$program" || status=$?
  [[ $consumer == - ]] || wait "$reader" || fail "$name: output check failed: $(cat consumer.txt)"
  wait "$writer" 2>/dev/null || true
  ((status == 0)) || fail "$name: status $status: $(head -c 500 stdout.txt)"
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
  report+=("$(printf '%-26s %14s %10s %6ss' "$name" "$SIZE_SHOWN" "$peak" $((SECONDS - start)))")
}

# compare NAME SMALL LARGE: the large run may use only the slack more than the small one.
compare() {
  (($3 <= $2 + slack)) || fail "$1: peak $3 KiB over $size bytes against $2 KiB over 1 KiB"
}

run_all() {  # run_all BYTES: every mode over about BYTES of input; peaks in the array named by $2
  local n=$1
  local lines=$(((n + 16) / 17))
  local -n peaks=$2
  SIZE_SHOWN=$((lines * 17))
  measure "translate lines" "$(declare -f source_lines); source_lines $lines" \
    "$(declare -f expected_ab); cmp - <(expected_ab $lines)" in.fifo -o out.fifo
  peaks[lines]=$peak
  measure "translate one line" "$(declare -f source_one_line); source_one_line $lines" \
    "$(declare -f expected_ab); cmp - <(expected_ab $lines)" in.fifo -o out.fifo
  peaks[one_line]=$peak
  measure "modulus check" "$(declare -f source_lines); source_lines $lines" - -8 in.fifo
  grep -q '0 bits are overflowing' stdout.txt || fail "modulus check: $(cat stdout.txt)"
  peaks[modbytes]=$peak
  SIZE_SHOWN=$n
  measure "reverse" "$(declare -f zeros); zeros $n" "$(declare -f reversed_zeros); cmp - <(reversed_zeros $n)" -r in.fifo -o out.fifo
  peaks[reverse]=$peak
}

declare -A small large
run_all 1024 small
run_all "$size" large
for mode in lines one_line modbytes reverse; do compare "$mode" "${small[$mode]}" "${large[$mode]}"; done

printf '%-26s %14s %10s %7s\n' run "input bytes" "peak KiB" time
printf '%s\n' "${report[@]}"
finish "limits: peak memory over $size bytes stays within $slack KiB of the peak over 1 KiB"
