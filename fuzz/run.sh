#!/usr/bin/env bash
# Builds qvrlt with AFL++'s compiler wrapper, AddressSanitizer and UndefinedBehaviorSanitizer, then fuzzes
# translation, translation with --monitor, the modulus check and reverse translation in parallel for
# SECONDS each, and prints what each target reached.
#
#   fuzz/run.sh SECONDS [TARGET...]     targets: translate monitor modbytes reverse (default: all four)
#
# FUZZ_OUT (default build/fuzz-out) holds one AFL output directory per target, FUZZ_BUILD (default
# build/fuzz) the instrumented build. FUZZ_KERNEL (none, scalar, sse2, avx2_table, avx2_pext or avx512) forces the bulk
# digit kernel that would otherwise be chosen for this processor, and adds "-KERNEL" to both directories.
# Exits 1 when any target saved a crash or a hang.
set -euo pipefail

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [translate|monitor|modbytes|reverse]..." >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(translate monitor modbytes reverse)

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
kernel=${FUZZ_KERNEL:-}
build=${FUZZ_BUILD:-$repo/build/fuzz${kernel:+-$kernel}}
out=${FUZZ_OUT:-$repo/build/fuzz-out${kernel:+-$kernel}}

for tool in afl-fuzz afl-clang-fast++; do
  command -v "$tool" >/dev/null || { echo "$tool not found: apt-get install afl++" >&2; exit 1; }
done

mkdir -p "$out"
cmake -S "$repo" -B "$build" -DCMAKE_CXX_COMPILER=afl-clang-fast++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQVRLT_SANITIZE=ON -DQVRLT_TESTS=OFF -DCMAKE_CXX_FLAGS="${kernel:+-DQVRLT_KERNEL=$kernel}" \
  >"$out/configure.log" 2>&1 ||
  { cat "$out/configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" >"$out/build.log" 2>&1 || { cat "$out/build.log"; exit 1; }
qvrlt=$build/qvrlt

# Seeds: the corpus and what earlier runs found.
rm -rf "$out/seeds"
mkdir -p "$out/seeds"
cp "$here"/corpus/* "$here"/found/* "$out/seeds/"

# Expansions in the corpus name defs.qvrl by a relative path: every target runs where it lies.
mkdir -p "$out/cwd"
cp "$here/corpus/defs.qvrl" "$out/cwd/"

export AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1
# A device output is never removed, so /dev/null takes every byte without touching the disk.
declare -A arguments=(
  [translate]="-o /dev/null"
  [monitor]="--monitor -o /dev/null"
  [modbytes]="-8"
  [reverse]="-r -o /dev/null"
)

pids=()
for target in "${targets[@]}"; do
  [[ -n ${arguments[$target]+set} ]] || { echo "unknown target: $target" >&2; exit 2; }
  rm -rf "${out:?}/$target"
  # shellcheck disable=SC2086 # the arguments are meant to split
  (cd "$out/cwd" && exec afl-fuzz -i "$out/seeds" -o "$out/$target" -x "$here/qvrl.dict" -t 2000 \
     -V "$seconds" -- "$qvrlt" ${arguments[$target]} @@) >"$out/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { echo "afl-fuzz for ${targets[$i]} failed; see $out/${targets[$i]}.log"; failed=1; }
done

stat() { sed -n "s/^$1 *: //p" "$2"; }
printf '%-10s %12s %9s %8s %6s %8s\n' target executions paths crashes hangs coverage
for target in "${targets[@]}"; do
  stats=$out/$target/default/fuzzer_stats
  [[ -f $stats ]] || { echo "$target: no fuzzer_stats"; failed=1; continue; }
  crashes=$(stat saved_crashes "$stats")
  hangs=$(stat saved_hangs "$stats")
  printf '%-10s %12s %9s %8s %6s %8s\n' "$target" "$(stat execs_done "$stats")" "$(stat corpus_count "$stats")" \
    "$crashes" "$hangs" "$(stat bitmap_cvg "$stats")"
  ((crashes + hangs == 0)) || failed=1
done
((failed == 0)) || echo "crashes or hangs saved under $out/*/default/{crashes,hangs}; replay them with fuzz/replay.sh"
exit "$failed"
