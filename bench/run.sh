#!/usr/bin/env bash
# Times qvrlt against basenc, perl, xxd and plain floors (wc, cat) on data it
# generates itself, and prints markdown tables to standard output.  Progress
# goes to standard error, so `bench/run.sh > report.md` keeps just the tables.
#
# Usage: bench/run.sh [QVRLT_BINARY]      (default: build/release/qvrlt)
# Environment:
#   BENCH_SCALE=N   divide data sizes by N for a quick run (default 1)
#   BENCH_DIR=DIR   where the temporary directory goes (default /tmp)
#   BENCH_RUNS=N    most timed runs per command (default 10)
#   BENCH_BUDGET=S  aim for about S seconds of timed runs per command (default 20)
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

say() { printf '%s\n' "$*" >&2; }
die() { say "bench/run.sh: $*"; exit 2; }

Q=${1:-${QVRLT_BINARY:-$root/build/release/qvrlt}}
[[ $Q == /* ]] || Q=$PWD/$Q
[[ -x $Q && -f $Q ]] || die "no qvrlt binary at $Q (build it: cmake --preset release && cmake --build --preset release)"

# --- tools: report what is missing instead of installing behind the user's back
missing=() pkgs=()
need() { command -v "$1" >/dev/null 2>&1 || { missing+=("$1"); pkgs+=("$2"); }; }
need hyperfine hyperfine
if [[ ! -x /usr/bin/time ]] || [[ $(/usr/bin/time -v true 2>&1) != *"Maximum resident"* ]]; then
    missing+=("/usr/bin/time (GNU, with -v)"); pkgs+=(time)
fi
need basenc coreutils
need xxd xxd
need perl perl
need cc gcc
need cmp diffutils
if ((${#missing[@]})); then
    say "bench/run.sh: missing: ${missing[*]}"
    say "install with: apt-get install ${pkgs[*]}"
    exit 2
fi
hyperfine -N --help >/dev/null 2>&1 || die "hyperfine is too old (needs -N, 1.13 or later)"

S=${BENCH_SCALE:-1}
MAXRUNS=${BENCH_RUNS:-10}
BUDGET=${BENCH_BUDGET:-20}
[[ $S =~ ^[1-9][0-9]*$ ]] || die "BENCH_SCALE must be a positive integer"
[[ $MAXRUNS =~ ^[1-9][0-9]*$ ]] || die "BENCH_RUNS must be a positive integer"
[[ $BUDGET =~ ^[1-9][0-9]*$ ]] || die "BENCH_BUDGET must be a positive integer (seconds)"

T=$(mktemp -d "${BENCH_DIR:-/tmp}/qvrlt-bench.XXXXXX") || die "cannot make a temporary directory"
trap 'rm -rf "$T"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
cd "$T" || die "cannot enter $T"   # label paths in sources resolve against the working directory

MiB=1048576
big_src=$((512 * MiB / S))       # bytes of source text, 8 digits + LF per byte
big_n=$((big_src / 9))           # bytes those sources spell
rev_n=$((64 * MiB / S))
mon_n=$((4 * MiB / S / 9))
memrev_n=$((512 * MiB / S))
start_runs=$((1000 / S)); ((start_runs < 50)) && start_runs=50
label_counts=(10000 100000)

# Single-quote for hyperfine's and eval's word splitting.
sq() { local s=${1//\'/\'\\\'\'}; printf "'%s'" "$s"; }
q=$(sq "$Q")

say "== generating data in $T (scale 1/$S)"
cc -O2 -o gen "$here/gen.c" || die "cannot compile bench/gen.c"
t0=$EPOCHREALTIME
./gen src8 1 "$big_n" > big8.qvrl &&
./gen src64 1 "$big_n" > big64.qvrl &&
./gen bin 2 "$rev_n" > rev.bin &&
./gen src8 3 "$mon_n" > mon.qvrl &&
./gen bin 3 "$mon_n" > mon.expect &&
./gen src8 4 16 > start.qvrl &&
./gen src8 5 113 > small.qvrl &&
./gen bin 6 1024 > small.bin &&
./gen bin 7 "$memrev_n" > memrev.bin &&
perl "$here/labels.pl" . 50 "${label_counts[@]}" || die "data generation failed"
say "   done in $(perl -e 'printf "%.1f", $ARGV[1] - $ARGV[0]' "$t0" "$EPOCHREALTIME") s"

# --- results, keyed by row
declare -A LABEL CMD INB MED RUNS RSS REF NOTE
ROWS=()
failed=0

# One untimed probe run under /usr/bin/time -v gives the peak RSS and sizes
# the number of timed runs, so slow peers don't blow the time budget.
# bench KEY REF_KEY LABEL INPUT_FILE CMD [RUNS WARMUP]
bench() {
    local key=$1 ref=$2 label=$3 input=$4 cmd=$5 runs=${6:-} warm=${7:-1}
    ROWS+=("$key"); LABEL[$key]=$label; CMD[$key]=$cmd; REF[$key]=$ref
    INB[$key]=$(stat -c %s "$input")
    if [[ -n ${NOTE[$key]:-} ]]; then say "   $label: skipped (${NOTE[$key]})"; return; fi
    local t1 t2
    t1=$EPOCHREALTIME
    if ! eval "/usr/bin/time -v -o rss.txt $cmd" > /dev/null 2> probe.err; then
        NOTE[$key]="failed: $(head -c 200 probe.err | tr '\n' ' ')"; failed=1
        say "   $label: ${NOTE[$key]}"; return
    fi
    t2=$EPOCHREALTIME
    [[ -c /dev/null ]] || { say "bench/run.sh: /dev/null is no longer a device; stopping"; exit 3; }
    RSS[$key]=$(perl -ne 'print $1 if /Maximum resident set size \(kbytes\): (\d+)/' rss.txt)
    if [[ -z $runs ]]; then
        runs=$(perl -e 'my $n = int($ARGV[0] / ($ARGV[2] - $ARGV[1] + 1e-9));
                        $n = 3 if $n < 3; $n = $ARGV[3] if $n > $ARGV[3]; print $n' \
            "$BUDGET" "$t1" "$t2" "$MAXRUNS")
    fi
    if ! hyperfine -N --warmup "$warm" --runs "$runs" --export-json "$key.json" --style basic \
        "$cmd" > "$key.log" 2>&1; then
        NOTE[$key]="failed under hyperfine: $(tail -n 3 "$key.log" | tr '\n' ' ')"; failed=1
        say "   $label: ${NOTE[$key]}"; return
    fi
    MED[$key]=$(perl -0777 -ne 'print $1 if /"median"\s*:\s*([-+0-9.eE]+)/' "$key.json")
    RUNS[$key]=$runs
    say "   $label: median $(fmt_time "${MED[$key]}") over $runs runs"
}

fmt_time() {
    perl -e 'my $t = shift; printf $t >= 1 ? "%.3f s" : $t >= 1e-3 ? "%.2f ms" : "%.1f µs",
             $t >= 1 ? $t : $t >= 1e-3 ? $t * 1e3 : $t * 1e6' "$1"
}
fmt_size() {
    perl -e 'my $b = shift; my @u = ("B", "KiB", "MiB", "GiB"); my $i = 0;
             while ($b >= 1024 && $i < 3) { $b /= 1024; $i++ }
             printf $i ? "%.1f %s" : "%d %s", $b, $u[$i]' "$1"
}
# ratio A B: A / B to 2 places
ratio() { perl -e 'printf "%.2f", $ARGV[0] / $ARGV[1]' "$1" "$2"; }

# mark KEY... as not to be timed because the output check failed
broken() { local why=$1; shift; for k in "$@"; do NOTE[$k]=$why; done; failed=1; }

# --- 1. translate
say "== translate"
"$Q" big8.qvrl -o t8.out 2> err.txt; rc8=$?
basenc -d --base2msbf big8.qvrl > t8.basenc
"$Q" big64.qvrl -o t64.out 2>> err.txt; rc64=$?
if ((rc8)) || ! cmp -s t8.out t8.basenc; then
    broken "output differs from basenc (exit $rc8) — not timed" tr8
fi
if ((rc64)) || ! cmp -s t64.out t8.basenc; then
    broken "output differs from basenc (exit $rc64) — not timed" tr64
fi
rm -f t8.out t64.out t8.basenc
perl_lines='perl -ne '\''chomp; print pack("B*", $_)'\'''
# Reads 9 MiB at a time, keeps stray digits for the next block.
perl_blocks='perl -e '\''binmode STDOUT; $/ = \9437184; my $c = ""; while (<>) { tr/01//cd; $_ = $c . $_; my $n = length($_) & ~7; print pack("B*", substr($_, 0, $n)); $c = substr($_, $n) }'\'''
# An output name without a dot gets an extension, so /dev/null is named with one to stay the device.
bench tr8    tr8  "qvrlt (8 digits/line)"       big8.qvrl  "$q big8.qvrl -o /dev/./null"
bench tr8_b  tr8  "basenc -d --base2msbf"       big8.qvrl  "basenc -d --base2msbf big8.qvrl"
bench tr8_pb tr8  "perl pack B* (9 MiB blocks)" big8.qvrl  "$perl_blocks big8.qvrl"
bench tr8_pl tr8  "perl pack B* (per line)"     big8.qvrl  "$perl_lines big8.qvrl"
bench tr8_wc tr8  "wc -l (floor)"               big8.qvrl  "wc -l big8.qvrl"
bench tr64    tr64 "qvrlt (64 digits/line + comments)" big64.qvrl "$q big64.qvrl -o /dev/./null"
ROWS+=(tr64_b); LABEL[tr64_b]="basenc -d, 8/line file, same bits"; REF[tr64_b]=tr64
INB[tr64_b]=${INB[tr8_b]}; MED[tr64_b]=${MED[tr8_b]:-}; RUNS[tr64_b]=${RUNS[tr8_b]:-}
RSS[tr64_b]=${RSS[tr8_b]:-}; CMD[tr64_b]=${CMD[tr8_b]}; NOTE[tr64_b]=${NOTE[tr8_b]:-}
bench tr64_wc tr64 "wc -l (floor)"             big64.qvrl "wc -l big64.qvrl"

# --- 2. reverse
say "== reverse"
"$Q" -r rev.bin -o rev.out 2>> err.txt; rc=$?
basenc --base2msbf -w8 rev.bin > rev.basenc
if ((rc)) || ! cmp -s rev.out rev.basenc; then
    broken "output differs from basenc -w8 (exit $rc) — not timed" rev
fi
rm -f rev.out
bench rev     rev "qvrlt -r"                 rev.bin "$q -r rev.bin -o /dev/./null"
bench rev_b   rev "basenc --base2msbf -w8"   rev.bin "basenc --base2msbf -w8 rev.bin"
bench rev_x   rev "xxd -b -c1 (other format)" rev.bin "xxd -b -c1 rev.bin"
bench rev_cat rev "cat of an output-sized file (floor)" rev.basenc "cat rev.basenc"

# --- 3. modulus check
say "== -8"
mod_out=$("$Q" -8 big8.qvrl 2>&1); rc=$?
((rc)) && broken "exit $rc${mod_out:+: $mod_out}" mod
bench mod    mod "qvrlt -8"      big8.qvrl "$q -8 big8.qvrl"
bench mod_wc mod "wc -l (floor)" big8.qvrl "wc -l big8.qvrl"

# --- 4. labels
say "== labels"
for n in "${label_counts[@]}"; do
    "$Q" "lab$n.qvrl" -o "lab$n.out" 2>> err.txt; rc=$?
    if ((rc)) || ! cmp -s "lab$n.out" "lab$n.bin"; then
        broken "output wrong (exit $rc) — not timed" "lab$n"
    fi
    bench "lab$n" "lab$n" "qvrlt, $n expansions" "lab$n.qvrl" "$q lab$n.qvrl -o /dev/./null"
done

# --- 5. monitoring
say "== --monitor"
trace_bytes=$("$Q" --monitor mon.qvrl -o mon.out 2>> err.txt | wc -c); rc=$?
if ((rc)) || ! cmp -s mon.out mon.expect; then
    broken "output wrong (exit $rc) — not timed" mon
fi
bench mon mon "qvrlt --monitor (trace to /dev/null)" mon.qvrl "$q --monitor mon.qvrl -o /dev/./null"

# --- 6. start-up
say "== start-up ($start_runs runs each)"
"$Q" start.qvrl -o start.out 2>> err.txt; rc=$?
basenc -d --base2msbf start.qvrl > start.basenc
if ((rc)) || ! cmp -s start.out start.basenc; then
    broken "output differs from basenc (exit $rc) — not timed" start
fi
bench start   start "qvrlt, 16-byte source"  start.qvrl "$q start.qvrl -o /dev/./null" "$start_runs" 10
bench start_b start "basenc -d, same source" start.qvrl "basenc -d --base2msbf start.qvrl" "$start_runs" 10

# --- 7. memory
say "== peak RSS"
declare -A MEM
mem() {    # mem KEY CMD
    if eval "/usr/bin/time -v -o rss.txt $2" > /dev/null 2>> err.txt; then
        MEM[$1]=$(perl -ne 'print $1 if /Maximum resident set size \(kbytes\): (\d+)/' rss.txt)
    else
        MEM[$1]=failed; failed=1
    fi
}
mem tr_small  "$q small.qvrl -o /dev/./null"
mem tr_smallb "basenc -d --base2msbf small.qvrl"
mem tr_big    "$q big8.qvrl -o /dev/./null"
mem tr_bigb   "basenc -d --base2msbf big8.qvrl"
mem rv_small  "$q -r small.bin -o /dev/./null"
mem rv_smallb "basenc --base2msbf -w8 small.bin"
mem rv_big    "$q -r memrev.bin -o /dev/./null"
mem rv_bigb   "basenc --base2msbf -w8 memrev.bin"

# --- report
cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
rev_id=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo none)
kib() { [[ $1 =~ ^[0-9]+$ ]] && fmt_size $(($1 * 1024)) || printf '%s' "$1"; }

echo "# qvrlt benchmark"
echo
echo "- binary: \`$Q\` (repo at $rev_id)"
echo "- CPU: $cpu, $(nproc) cores; $(hyperfine --version); scale 1/$S"
echo "- medians of hyperfine runs; MB/s = 10^6 bytes of input per second;"
echo "  qvrlt ÷ this = qvrlt's median / this row's median (above 1: qvrlt is slower)"
echo
echo "| case | command | input | runs | median | MB/s | qvrlt ÷ this | peak RSS |"
echo "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: |"
for k in "${ROWS[@]}"; do
    case $k in
        tr8*|tr64*) c=translate ;; rev*) c=reverse ;; mod*) c="-8" ;;
        lab*) c=labels ;; mon*) c=monitor ;; start*) c=start-up ;;
    esac
    r=${REF[$k]}
    if [[ -n ${MED[$k]:-} ]]; then
        med=$(fmt_time "${MED[$k]}")
        mbs=$(perl -e 'printf "%.0f", $ARGV[0] / $ARGV[1] / 1e6' "${INB[$k]}" "${MED[$k]}")
        [[ $c == start-up ]] && mbs=""   # fixed cost only: a rate would mean nothing
        if [[ $r == "$k" ]]; then rat="—"
        elif [[ -n ${MED[$r]:-} ]]; then rat=$(ratio "${MED[$r]}" "${MED[$k]}")
        else rat="n/a"; fi
    else
        med=${NOTE[$k]:-n/a}; mbs=""; rat=""
    fi
    echo "| $c | ${LABEL[$k]} | $(fmt_size "${INB[$k]}") | ${RUNS[$k]:-} | $med | $mbs | $rat | $(kib "${RSS[$k]:-}") |"
done

[[ -n ${mod_out:-} ]] && { echo; echo "qvrlt -8 printed: \`$(printf '%s' "$mod_out" | grep -v '^[[:space:]]*$' | head -n 3 | tr '\n\t' '  ')\`"; }

echo
echo "## Labels"
echo
a=${label_counts[0]} b=${label_counts[1]}
if [[ -n ${MED[lab$a]:-} && -n ${MED[lab$b]:-} ]]; then
    perl -e '
        my ($na, $ta, $nb, $tb, $st) = @ARGV;
        my ($rt, $rn) = ($tb / $ta, $nb / $na);
        my $exp = log($rt) / log($rn);
        printf "| expansions | median | per expansion |\n| ---: | ---: | ---: |\n";
        printf "| %d | %.2f ms | %.0f ns |\n", $na, $ta * 1e3, $ta / $na * 1e9;
        printf "| %d | %.2f ms | %.0f ns |\n\n", $nb, $tb * 1e3, $tb / $nb * 1e9;
        printf "- marginal cost (t%d - t%d) / %d: %.0f ns per expansion\n",
            $nb, $na, $nb - $na, ($tb - $ta) / ($nb - $na) * 1e9;
        printf "- %g x the expansions took %.2f x the time: growth exponent %.2f (1 = linear, 2 = quadratic)\n",
            $rn, $rt, $exp;
        printf "- verdict: %s\n", $exp <= 1.15 ? "linear" . ($exp < 0.9 ? " (fixed start-up cost dominates the small run)" : "")
                             : $exp < 1.6 ? "worse than linear" : "roughly quadratic or worse";
    ' "$a" "${MED[lab$a]}" "$b" "${MED[lab$b]}"
else
    echo "not measured: ${NOTE[lab$a]:-} ${NOTE[lab$b]:-}"
fi

echo
echo "## Monitoring"
echo
if [[ -n ${MED[mon]:-} ]]; then
    perl -e 'printf "- %s of source gave %d bytes of trace: %.1f MB/s of trace text, %.1f MB/s of source\n",
        $ARGV[0], $ARGV[1], $ARGV[1] / $ARGV[3] / 1e6, $ARGV[2] / $ARGV[3] / 1e6' \
        "$(fmt_size "${INB[mon]}")" "$trace_bytes" "${INB[mon]}" "${MED[mon]}"
else
    echo "not measured: ${NOTE[mon]:-}"
fi

echo
echo "## Start-up"
echo
if [[ -n ${MED[start]:-} && -n ${MED[start_b]:-} ]]; then
    echo "- $start_runs runs each of a source spelling 16 bytes: qvrlt $(fmt_time "${MED[start]}"), basenc $(fmt_time "${MED[start_b]}") per run (ratio $(ratio "${MED[start]}" "${MED[start_b]}"))"
else
    echo "not measured: ${NOTE[start]:-} ${NOTE[start_b]:-}"
fi

echo
echo "## Peak RSS"
echo
echo "| run | input | qvrlt | basenc |"
echo "| --- | ---: | ---: | ---: |"
echo "| translate | $(fmt_size "$(stat -c %s small.qvrl)") | $(kib "${MEM[tr_small]}") | $(kib "${MEM[tr_smallb]}") |"
echo "| translate | $(fmt_size "$(stat -c %s big8.qvrl)") | $(kib "${MEM[tr_big]}") | $(kib "${MEM[tr_bigb]}") |"
echo "| reverse | $(fmt_size "$(stat -c %s small.bin)") | $(kib "${MEM[rv_small]}") | $(kib "${MEM[rv_smallb]}") |"
echo "| reverse | $(fmt_size "$(stat -c %s memrev.bin)") | $(kib "${MEM[rv_big]}") | $(kib "${MEM[rv_bigb]}") |"

echo
echo "## Commands"
echo
echo "Run in the data directory; qvrlt = the binary above."
echo
for k in "${ROWS[@]}"; do
    [[ $k == tr64_b ]] && continue
    printf -- '- %s: `%s`\n' "${LABEL[$k]}" "${CMD[$k]//$q/qvrlt}"
done

if [[ -s err.txt ]]; then
    echo
    echo "qvrlt wrote to standard error during the checks:"
    echo
    echo '```'
    head -n 20 err.txt
    echo '```'
fi
if ((failed)); then
    say "bench/run.sh: some runs failed or gave wrong output (see the table)"
    exit 1
fi
