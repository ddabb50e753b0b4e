#!/usr/bin/env bash
# Times qvrlt against basenc, perl, xxd and plain floors (wc, cat) on data it
# generates itself, and prints markdown tables to standard output.  Progress
# goes to standard error, so `bench/run.sh > report.md` keeps just the tables.
#
# Usage: bench/run.sh [QVRLT_BINARY [OLD_BINARY]]   (default: build/release/qvrlt)
# With OLD_BINARY (a build of an earlier commit) every qvrlt row is checked and
# timed with both builds, side by side in one table.
# Environment:
#   QVRLT_BINARY, QVRLT_OLD  the two binaries, when not given as arguments
#   QVRLT_DUMP_BINARY  qvrlt-dump, timed once (default: beside QVRLT_BINARY)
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
QO=${2:-${QVRLT_OLD:-}}
if [[ -n $QO ]]; then
    [[ $QO == /* ]] || QO=$PWD/$QO
    [[ -x $QO && -f $QO ]] || die "no old qvrlt binary at $QO"
fi
(($# <= 2)) || die "usage: bench/run.sh [QVRLT_BINARY [OLD_BINARY]]"
D=${QVRLT_DUMP_BINARY:-$(dirname "$Q")/qvrlt-dump}
[[ -x $D && -f $D ]] || die "no qvrlt-dump beside qvrlt at $D (or set QVRLT_DUMP_BINARY)"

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
# Not scaled: what they show is how the cost grows with these counts.
self_n=10000 self_bytes=1000000 ndefs=50
many_defs=100000 many_counts=(20000 100000 1000000)
exist_n=$((64 * MiB / S))        # bytes the source into an existing output spells

# Single-quote for hyperfine's and eval's word splitting.
sq() { local s=${1//\'/\'\\\'\'}; printf "'%s'" "$s"; }
q=$(sq "$Q")

# Builds to run every qvrlt row with; the old one's results go under "old:KEY".
BUILDS=(new)
declare -A BIN QQ
BIN[new]=$Q QQ[new]=$q
if [[ -n $QO ]]; then BUILDS+=(old); BIN[old]=$QO QQ[old]=$(sq "$QO"); fi
kn() { [[ $1 == new ]] && printf '%s' "$2" || printf 'old:%s' "$2"; }
# qrun BUILD ARGS...: run a build for a check; its standard error goes to err.txt
qrun() {
    local b=$1 rc; shift
    "${BIN[$b]}" "$@" 2> qrun.err; rc=$?
    if [[ -s qrun.err ]]; then
        if ((${#BUILDS[@]} > 1)); then sed "s/^/[$b] /" qrun.err >> err.txt; else cat qrun.err >> err.txt; fi
    fi
    return $rc
}

rev_id=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo none)   # before the run, which can be long

say "== generating data in $T (scale 1/$S)"
cc -O2 -o gen "$here/gen.c" || die "cannot compile bench/gen.c"
t0=$EPOCHREALTIME
./gen src8 1 "$big_n" > big8.qvrl &&
./gen src64 1 "$big_n" > big64.qvrl &&
./gen src64d 1 "$big_n" > big64d.qvrl &&
./gen src64h 1 "$big_n" > big64h.qvrl &&
./gen bin 2 "$rev_n" > rev.bin &&
./gen src8 3 "$mon_n" > mon.qvrl &&
./gen bin 3 "$mon_n" > mon.expect &&
./gen src8 4 16 > start.qvrl &&
./gen src8 5 113 > small.qvrl &&
./gen bin 6 1024 > small.bin &&
./gen bin 7 "$memrev_n" > memrev.bin &&
perl "$here/labels.pl" . "$ndefs" "$self_n" "$self_bytes" "${label_counts[@]}" &&
perl "$here/many_labels.pl" . "$many_defs" "${many_counts[@]}" &&
printf '(h)01001000;\n' > exist_defs.qvrl &&
{ printf '*h@exist_defs.qvrl* *h@exist_defs.qvrl* *h@exist_defs.qvrl*\n'; ./gen src8 8 "$exist_n"; } > exist.qvrl &&
{ printf HHH; ./gen bin 8 "$exist_n"; } > exist.expect || die "data generation failed"
say "   done in $(perl -e 'printf "%.1f", $ARGV[1] - $ARGV[0]' "$t0" "$EPOCHREALTIME") s"

# --- results, keyed by row (old build: "old:KEY")
declare -A LABEL CMD INB MED RUNS RSS REF NOTE QROW
ROWS=()
failed=0

# One untimed probe run under /usr/bin/time -v gives the peak RSS and sizes
# the number of timed runs, so slow peers don't blow the time budget.
# measure KEY LABEL CMD [RUNS WARMUP]
measure() {
    local key=$1 label=$2 cmd=$3 runs=${4:-} warm=${5:-1}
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
        local cold
        # A probe of more than a quarter of the budget has warmed the caches already.
        read -r runs cold < <(perl -e 'my $t = $ARGV[2] - $ARGV[1]; my $n = int($ARGV[0] / ($t + 1e-9));
                        $n = 3 if $n < 3; $n = $ARGV[3] if $n > $ARGV[3]; print "$n ", $t > $ARGV[0] / 4 ? 1 : 0' \
            "$BUDGET" "$t1" "$t2" "$MAXRUNS")
        ((cold)) && warm=0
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

# bench KEY REF_KEY LABEL INPUT_FILE CMD [RUNS WARMUP]: a peer or floor, run as given
bench() {
    local key=$1
    ROWS+=("$key"); LABEL[$key]=$3; CMD[$key]=$5; REF[$key]=$2
    INB[$key]=$(stat -c %s "$4")
    measure "$key" "$3" "$5" "${6:-}" "${7:-1}"
}

# qbench KEY REF_KEY LABEL INPUT_FILE ARGS [RUNS WARMUP]: qvrlt ARGS, with each build, after QPREFIX if set
qbench() {
    local key=$1 b
    ROWS+=("$key"); LABEL[$key]=$3; CMD[$key]="${QPREFIX:-}$q $5"; REF[$key]=$2; QROW[$key]=1
    INB[$key]=$(stat -c %s "$4")
    for b in "${BUILDS[@]}"; do
        measure "$(kn "$b" "$key")" "$3${QO:+ [$b]}" "${QPREFIX:-}${QQ[$b]} $5" "${6:-}" "${7:-1}"
    done
}

# nbench ARGS...: qbench with the new build alone, for rows the old build would take minutes over
nbench() {
    local saved=("${BUILDS[@]}")
    ((${#BUILDS[@]} > 1)) && NOTE[old:$1]="not run: the old build takes minutes"
    BUILDS=(new)
    qbench "$@"
    BUILDS=("${saved[@]}")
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
# ratio A B: A / B to 2 places, or 2 significant digits below 0.1
ratio() { perl -e 'my $r = $ARGV[0] / $ARGV[1]; printf $r >= 0.1 ? "%.2f" : "%.2g", $r' "$1" "$2"; }

# mark KEY... as not to be timed because the output check failed
broken() { local why=$1; shift; for k in "$@"; do NOTE[$k]=$why; done; failed=1; }

# --- 1. translate
say "== translate"
: > err.txt
basenc -d --base2msbf big8.qvrl > t8.basenc
for b in "${BUILDS[@]}"; do
    for f in 8 64 64d 64h; do
        qrun "$b" "big$f.qvrl" -o t.out; rc=$?
        if ((rc)) || ! cmp -s t.out t8.basenc; then
            broken "output differs from basenc (exit $rc) — not timed" "$(kn "$b" "tr$f")"
        fi
    done
done
rm -f t.out t8.basenc
perl_lines='perl -ne '\''chomp; print pack("B*", $_)'\'''
# Reads 9 MiB at a time, keeps stray digits for the next block.
perl_blocks='perl -e '\''binmode STDOUT; $/ = \9437184; my $c = ""; while (<>) { tr/01//cd; $_ = $c . $_; my $n = length($_) & ~7; print pack("B*", substr($_, 0, $n)); $c = substr($_, $n) }'\'''
# An output name without a dot gets an extension, so /dev/null is named with one to stay the device.
qbench tr8   tr8  "qvrlt (8 digits/line)"       big8.qvrl  "big8.qvrl -o /dev/./null"
bench tr8_b  tr8  "basenc -d --base2msbf"       big8.qvrl  "basenc -d --base2msbf big8.qvrl"
bench tr8_pb tr8  "perl pack B* (9 MiB blocks)" big8.qvrl  "$perl_blocks big8.qvrl"
bench tr8_pl tr8  "perl pack B* (per line)"     big8.qvrl  "$perl_lines big8.qvrl"
bench tr8_wc tr8  "wc -l (floor)"               big8.qvrl  "wc -l big8.qvrl"
qbench tr64   tr64 "qvrlt (64 digits/line + comments)" big64.qvrl "big64.qvrl -o /dev/./null"
ROWS+=(tr64_b); LABEL[tr64_b]="basenc -d, 8/line file, same bits"; REF[tr64_b]=tr64
INB[tr64_b]=${INB[tr8_b]}; MED[tr64_b]=${MED[tr8_b]:-}; RUNS[tr64_b]=${RUNS[tr8_b]:-}
RSS[tr64_b]=${RSS[tr8_b]:-}; CMD[tr64_b]=${CMD[tr8_b]}; NOTE[tr64_b]=${NOTE[tr8_b]:-}
bench tr64_wc tr64 "wc -l (floor)"             big64.qvrl "wc -l big64.qvrl"
qbench tr64d   tr64d "qvrlt (64 digits + \`- line N of the source\` per line)" big64d.qvrl "big64d.qvrl -o /dev/./null"
bench  tr64d_wc tr64d "wc -l (floor)"          big64d.qvrl "wc -l big64d.qvrl"
qbench tr64h   tr64h "qvrlt (64 digits + \`#line N of the source#\` per line)" big64h.qvrl "big64h.qvrl -o /dev/./null"
bench  tr64h_wc tr64h "wc -l (floor)"          big64h.qvrl "wc -l big64h.qvrl"

# --- 2. reverse
say "== reverse"
basenc --base2msbf -w8 rev.bin > rev.basenc
for b in "${BUILDS[@]}"; do
    qrun "$b" -r rev.bin -o rev.out; rc=$?
    if ((rc)) || ! cmp -s rev.out rev.basenc; then
        broken "output differs from basenc -w8 (exit $rc) — not timed" "$(kn "$b" rev)"
    fi
done
rm -f rev.out
qbench rev    rev "qvrlt -r"                 rev.bin "-r rev.bin -o /dev/./null"
bench rev_b   rev "basenc --base2msbf -w8"   rev.bin "basenc --base2msbf -w8 rev.bin"
bench rev_x   rev "xxd -b -c1 (other format)" rev.bin "xxd -b -c1 rev.bin"
bench rev_cat rev "cat of an output-sized file (floor)" rev.basenc "cat rev.basenc"
# qvrlt-dump at its default width, which must translate back to the file, and xxd's bit dump beside it.
if "$D" rev.bin dump.qvrl 2>> err.txt && "$Q" dump.qvrl -o dump.out 2>> err.txt && cmp -s dump.out rev.bin; then :; else
    broken "its dump does not translate back to the input — not timed" rev_d
fi
rm -f dump.qvrl dump.out
bench rev_d   rev "qvrlt-dump (default -c 4)" rev.bin "$(sq "$D") rev.bin /dev/null"
bench rev_xb  rev "xxd -b (its default -c 6)" rev.bin "xxd -b rev.bin"
# qvrlt-dump -r of that dump (about 1 GiB of text) into a copy of the file, against qvrlt translating the dump
# into a file: the dump holds the file's bytes, so every run does all of the checks and finds nothing to write.
cp rev.bin back.bin && "$D" back.bin back.qvrl 2>> err.txt
if "$D" -r back.qvrl 2> back.err && [[ $(cat back.err) == "back.bin: holds the dump's bytes already: nothing to write" ]] &&
    "$Q" back.qvrl -o back.out 2>> err.txt && cmp -s back.out rev.bin; then :; else
    broken "its write-back does not check out — not timed" back_r
fi
bench back_q  back_q "qvrlt of the dump into a file" back.qvrl "$(sq "$Q") back.qvrl -o back.out"
bench back_r  back_q "qvrlt-dump -r of the dump (default -c 4)" back.qvrl "$(sq "$D") -r back.qvrl"
rm -f back.qvrl back.bin back.out back.err

# --- 3. modulus check
say "== -8"
# The commented source spells the same bits, so -8 must say the same of it.
for b in "${BUILDS[@]}"; do
    out=$("${BIN[$b]}" -8 big8.qvrl 2>&1); rc=$?
    [[ $b == new ]] && mod_out=$out
    ((rc)) && broken "exit $rc${out:+: $out}" "$(kn "$b" mod)"
    outd=$("${BIN[$b]}" -8 big64d.qvrl 2>&1); rc=$?
    if ((rc)) || [[ ${outd//big64d.qvrl/big8.qvrl} != "$out" ]]; then
        broken "exit $rc, or a report unlike the 8-digit source's — not timed" "$(kn "$b" mod64d)"
    fi
done
qbench mod    mod "qvrlt -8"      big8.qvrl "-8 big8.qvrl"
bench mod_wc mod "wc -l (floor)" big8.qvrl "wc -l big8.qvrl"
qbench mod64d mod64d "qvrlt -8 (64 digits + \`- line N of the source\` per line)" big64d.qvrl "-8 big64d.qvrl"
bench mod64d_wc mod64d "wc -l (floor)" big64d.qvrl "wc -l big64d.qvrl"

# --- qvrlt-check, beside the qvrlt binary: the same translation, into nothing
C=$(dirname "$Q")/qvrlt-check
if [[ -x $C ]]; then
    say "== qvrlt-check"
    out=$("$C" big64d.qvrl 2>&1); rc=$?
    if ((rc)) || [[ $out != "big64d.qvrl: $big_n bytes, 0 bits left over" ]]; then
        broken "exit $rc, or a summary not of $big_n bytes: ${out:0:200} — not timed" check64d
    fi
    bench check64d tr64d "qvrlt-check (64 digits + \`- line N of the source\` per line)" big64d.qvrl \
        "$(sq "$C") --quiet big64d.qvrl"
    # The first 64 MiB of whole lines of it, with 20 letters spread through among the digits: each error is
    # reported and checking goes on after it. Against translating the source without them.
    perl -0777 -ne '$_ = substr($_, 0, rindex($_, "\n", 64 << 20) + 1); my ($n, $out, $at) = (length, "", 0);
        for my $i (0 .. 19) { my $to = index($_, "\n", int((2 * $i + 1) * $n / 41)) + 6;
            $out .= substr($_, $at, $to - $at) . "x"; $at = $to }
        print $out, substr($_, $at)' big64d.qvrl > errors64d.qvrl
    perl -0777 -ne 'print substr($_, 0, rindex($_, "\n", 64 << 20) + 1)' big64d.qvrl > clean64d.qvrl
    bench check_errors clean_tr "qvrlt-check, 20 errors in 64 MiB of that source (status 1)" errors64d.qvrl \
        "bash -c $(sq "$(sq "$C") --quiet errors64d.qvrl 2>/dev/null; [ \$? = 1 ]")"
    bench clean_tr clean_tr "qvrlt on those 64 MiB without the errors" clean64d.qvrl "$(sq "$Q") clean64d.qvrl -o /dev/null"
fi

# --- qvrlt-lsp on a 1 MiB source: a session that opens it, and one that also types a character into it, as
# editors send changes. Their difference is the time from the change notification to publishDiagnostics,
# which should stay within 2x of qvrlt-check of the source.
L=$(dirname "$Q")/qvrlt-lsp
if [[ -x $L && -x $C ]]; then
    say "== qvrlt-lsp"
    head -c $((1 << 20)) big64d.qvrl | sed '$d' > mib.qvrl
    for typed in 0 1; do
        perl -e 'local $/; open my $f, "<", $ARGV[0] or die; my $t = <$f>; $t =~ s/(["\\])/\\$1/g; $t =~ s/\n/\\n/g;
            my $u = "file://$ARGV[1]/mib.qvrl";
            my $at = q({"line":0,"character":0});
            my @m = (q({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}),
              qq({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"$u","version":1,"text":"$t"}}}));
            push @m, qq({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"$u","version":2},)
                . qq("contentChanges":[{"range":{"start":$at,"end":$at},"text":"0"}]}}) if $ARGV[2];
            push @m, q({"jsonrpc":"2.0","id":2,"method":"shutdown"}), q({"jsonrpc":"2.0","method":"exit"});
            print "Content-Length: ", length($_), "\r\n\r\n", $_ for @m' mib.qvrl "$PWD" "$typed" > "lsp_session$typed.txt"
        printf 'exec %s < lsp_session%s.txt\n' "$(sq "$L")" "$typed" > "lsp_session$typed.sh"
        [[ $(sh "lsp_session$typed.sh" 2>/dev/null | grep -o publishDiagnostics | wc -l) == $((typed + 1)) ]] ||
            broken "qvrlt-lsp did not publish each time — not timed" "lsp_mib$typed"
    done
    bench check_mib check_mib "qvrlt-check of a 1 MiB source" mib.qvrl "$(sq "$C") --quiet mib.qvrl"
    # The digit typed leaves a bit over, which both locate in a round of their own.
    { printf 0; cat mib.qvrl; } > mib_typed.qvrl
    bench check_typed check_mib "qvrlt-check of it with the digit typed" mib_typed.qvrl "$(sq "$C") --quiet mib_typed.qvrl"
    bench lsp_mib0 check_mib "qvrlt-lsp: open a 1 MiB source, published (in sh)" mib.qvrl "sh lsp_session0.sh"
    bench lsp_mib1 check_mib "qvrlt-lsp: open it and type a digit, each published (in sh)" mib.qvrl "sh lsp_session1.sh"
    if [[ -n ${MED[lsp_mib0]:-} && -n ${MED[lsp_mib1]:-} ]]; then
        MED[lsp_change]=$(perl -e 'print $ARGV[0] - $ARGV[1]' "${MED[lsp_mib1]}" "${MED[lsp_mib0]}")
    fi
fi

# --- 4. labels
say "== labels"
for b in "${BUILDS[@]}"; do
    for n in "${label_counts[@]}"; do
        qrun "$b" "lab$n.qvrl" -o "lab$n.out"; rc=$?
        if ((rc)) || ! cmp -s "lab$n.out" "lab$n.bin"; then
            broken "output wrong (exit $rc) — not timed" "$(kn "$b" "lab$n")"
        fi
    done
    for f in self flat; do
        qrun "$b" "$f.qvrl" -o "$f.out"; rc=$?
        if ((rc)) || ! cmp -s "$f.out" self.bin; then
            broken "output wrong (exit $rc) — not timed" "$(kn "$b" "lab$f")"
        fi
    done
done
for n in "${label_counts[@]}"; do
    qbench "lab$n" "lab$n" "qvrlt, $n expansions from defs.qvrl" "lab$n.qvrl" "lab$n.qvrl -o /dev/./null"
done
qbench labself labself "qvrlt, $self_n expansions \`*Lk@*\` of labels at the source's end" self.qvrl "self.qvrl -o /dev/./null"
qbench labflat labself "qvrlt, the same source with the bits in place" flat.qvrl "flat.qvrl -o /dev/./null"

# --- 4b. many definitions in one file
say "== many definitions"
for b in "${BUILDS[@]}"; do
    for n in "${many_counts[@]}"; do
        # The old build searches the file again for nearly every expansion: only the smallest count.
        [[ $b == old && $n != "${many_counts[0]}" ]] && continue
        qrun "$b" "many$n.qvrl" -o "many$n.out"; rc=$?
        if ((rc)) || ! cmp -s "many$n.out" "many$n.bin"; then
            broken "output wrong (exit $rc) — not timed" "$(kn "$b" "many$n")"
        fi
    done
    qrun "$b" "many${many_counts[0]}names.qvrl" -o manynames.out; rc=$?
    if ((rc)) || ! cmp -s manynames.out "many${many_counts[0]}.bin"; then
        broken "output wrong (exit $rc) — not timed" "$(kn "$b" manynames)"
    fi
done
qbench "many${many_counts[0]}" "many${many_counts[0]}" "qvrlt, ${many_counts[0]} expansions from $many_defs definitions" "many${many_counts[0]}.qvrl" "many${many_counts[0]}.qvrl -o /dev/./null"
qbench manynames "many${many_counts[0]}" "qvrlt, the same under 30 names of the file (\`./many.qvrl\`, …)" "many${many_counts[0]}names.qvrl" "many${many_counts[0]}names.qvrl -o /dev/./null"
for n in "${many_counts[@]:1}"; do
    nbench "many$n" "many$n" "qvrlt, $n expansions from $many_defs definitions" "many$n.qvrl" "many$n.qvrl -o /dev/./null"
done

# --- 4c. translating into an existing output, which is first checked to be no definition file
say "== into an existing output"
for b in "${BUILDS[@]}"; do
    qrun "$b" exist.qvrl -o exist.out; rc=$?
    if ((rc)) || ! cmp -s exist.out exist.expect; then
        broken "output wrong (exit $rc) — not timed" "$(kn "$b" exist) $(kn "$b" exist_fresh)"
    fi
done
# Both rows start from the 64 MiB output their last run wrote and run through the same wrapper: one
# translates into it, the other removes it first, which frees its pages as emptying it does.
printf '#!/bin/sh\nrm -f "$1"; shift; exec "$@"\n' > rmfirst && chmod +x rmfirst
QPREFIX="./rmfirst no-such.out "
qbench exist exist "qvrlt, 3 expansions then 8-digit lines, into an existing output" exist.qvrl "exist.qvrl -o exist.out"
QPREFIX="./rmfirst fresh.out "
qbench exist_fresh exist "the same, removing the output first (\`rm\` timed with it)" exist.qvrl "exist.qvrl -o fresh.out"
unset QPREFIX
bench exist_wc exist "wc -l (floor)" exist.qvrl "wc -l exist.qvrl"
rm -f exist.out fresh.out

# --- 5. monitoring
say "== --monitor"
declare -A TRACE
for b in "${BUILDS[@]}"; do
    TRACE[$b]=$(qrun "$b" --monitor mon.qvrl -o mon.out | wc -c); rc=$?
    if ((rc)) || ! cmp -s mon.out mon.expect; then
        broken "output wrong (exit $rc) — not timed" "$(kn "$b" mon)"
    fi
done
qbench mon mon "qvrlt --monitor (trace to /dev/null)" mon.qvrl "--monitor mon.qvrl -o /dev/./null"

# --- 6. start-up
say "== start-up ($start_runs runs each)"
basenc -d --base2msbf start.qvrl > start.basenc
for b in "${BUILDS[@]}"; do
    qrun "$b" start.qvrl -o start.out; rc=$?
    if ((rc)) || ! cmp -s start.out start.basenc; then
        broken "output differs from basenc (exit $rc) — not timed" "$(kn "$b" start)"
    fi
done
qbench start  start "qvrlt, 16-byte source"  start.qvrl "start.qvrl -o /dev/./null" "$start_runs" 10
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
for b in "${BUILDS[@]}"; do
    mem "$(kn "$b" tr_small)" "${QQ[$b]} small.qvrl -o /dev/./null"
    mem "$(kn "$b" tr_big)"   "${QQ[$b]} big8.qvrl -o /dev/./null"
    mem "$(kn "$b" rv_small)" "${QQ[$b]} -r small.bin -o /dev/./null"
    mem "$(kn "$b" rv_big)"   "${QQ[$b]} -r memrev.bin -o /dev/./null"
done
mem tr_smallb "basenc -d --base2msbf small.qvrl"
mem tr_bigb   "basenc -d --base2msbf big8.qvrl"
mem rv_smallb "basenc --base2msbf -w8 small.bin"
mem rv_bigb   "basenc --base2msbf -w8 memrev.bin"

# --- report
cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
kib() { [[ $1 =~ ^[0-9]+$ ]] && fmt_size $(($1 * 1024)) || printf '%s' "$1"; }
# med KEY: the median, or why there is none
med() { [[ -n ${MED[$1]:-} ]] && fmt_time "${MED[$1]}" || printf '%s' "${NOTE[$1]:-n/a}"; }
# rat A B: MED[A] / MED[B], or n/a
rat() { [[ -n ${MED[$1]:-} && -n ${MED[$2]:-} ]] && ratio "${MED[$1]}" "${MED[$2]}" || printf 'n/a'; }
two=$((${#BUILDS[@]} > 1))

echo "# qvrlt benchmark"
echo
echo "- binary: \`$Q\` (repo at $rev_id)"
((two)) && echo "- old binary: \`$QO\`"
echo "- CPU: $cpu, $(nproc) cores; $(hyperfine --version); scale 1/$S"
echo "- medians of hyperfine runs; MB/s = 10^6 bytes of input per second;"
echo "  qvrlt ÷ this = qvrlt's median / this row's median (above 1: qvrlt is slower)"
if ((two)); then
    echo "- qvrlt rows ran with both builds: median and MB/s are the new build's, old is the old"
    echo "  build's median on the same command; runs and peak RSS are given new / old;"
    echo "  new ÷ old below 1 means the new build is faster; old ÷ this is qvrlt ÷ this for the old build"
    echo
    echo "| case | command | input | runs | median | old | new ÷ old | MB/s | qvrlt ÷ this | old ÷ this | peak RSS |"
    echo "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"
else
    echo
    echo "| case | command | input | runs | median | MB/s | qvrlt ÷ this | peak RSS |"
    echo "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: |"
fi
for k in "${ROWS[@]}"; do
    case $k in
        tr8*|tr64*) c=translate ;; rev*) c=reverse ;; mod*) c="-8" ;; check*) c=qvrlt-check ;;
        lab*|many*) c=labels ;; exist*) c="existing output" ;; mon*) c=monitor ;; start*) c=start-up ;;
    esac
    r=${REF[$k]} o=old:$k
    [[ -n ${QROW[$k]:-} ]] || o=$k      # a peer ran once: both builds are compared with it
    mbs=""
    if [[ -n ${MED[$k]:-} && $c != start-up ]]; then   # start-up is a fixed cost: a rate would mean nothing
        mbs=$(perl -e 'printf "%.0f", $ARGV[0] / $ARGV[1] / 1e6' "${INB[$k]}" "${MED[$k]}")
    fi
    if [[ $r == "$k" ]]; then rn="—" ro="—"; else rn=$(rat "$r" "$k") ro=$(rat "old:$r" "$o"); fi
    [[ -n ${MED[$k]:-} ]] || rn=""
    if ((two)) && [[ -n ${QROW[$k]:-} ]]; then
        echo "| $c | ${LABEL[$k]} | $(fmt_size "${INB[$k]}") | ${RUNS[$k]:-–} / ${RUNS[$o]:-–} | $(med "$k") | $(med "$o") | $(rat "$k" "$o") | $mbs | $rn | $ro | $(kib "${RSS[$k]:-–}") / $(kib "${RSS[$o]:-–}") |"
    elif ((two)); then
        echo "| $c | ${LABEL[$k]} | $(fmt_size "${INB[$k]}") | ${RUNS[$k]:-} | $(med "$k") | | | $mbs | $rn | $ro | $(kib "${RSS[$k]:-}") |"
    else
        echo "| $c | ${LABEL[$k]} | $(fmt_size "${INB[$k]}") | ${RUNS[$k]:-} | $(med "$k") | $mbs | $rn | $(kib "${RSS[$k]:-}") |"
    fi
done

[[ -n ${mod_out:-} ]] && { echo; echo "qvrlt -8 printed: \`$(printf '%s' "$mod_out" | grep -v '^[[:space:]]*$' | head -n 3 | tr '\n\t' '  ')\`"; }

echo
echo "## Against the floor and the goals"
echo
echo "Each ratio from the table above; the goals are the speeds the project aims for."
echo
if ((two)); then
    echo "| ratio | goal | new | old |"
    echo "| --- | ---: | ---: | ---: |"
else
    echo "| ratio | goal | qvrlt |"
    echo "| --- | ---: | ---: |"
fi
goal() {    # goal TEXT GOAL A B: the ratio MED[A] / MED[B], for each build
    local line; line="| $1 | $2 | $(rat "$3" "$4")"
    if ((two)); then
        local o=old:$4; [[ -n ${QROW[$4]:-} ]] || o=$4
        line+=" | $(rat "old:$3" "$o")"
    fi
    echo "$line |"
}
goal "translate, 8 digits a line ÷ \`wc -l\`" "≤ 1.45" tr8 tr8_wc
goal "translate, 64 digits a line, a comment line every 16 ÷ \`wc -l\`" "" tr64 tr64_wc
goal "translate, a \`-\` comment on every line ÷ \`wc -l\`" "≤ 2.0" tr64d tr64d_wc
goal "translate, a \`#…#\` comment on every line ÷ \`wc -l\`" "≤ 2.0" tr64h tr64h_wc
goal "\`-8\`, 8 digits a line ÷ \`wc -l\`" "" mod mod_wc
goal "\`-8\`, a \`-\` comment on every line ÷ \`wc -l\`" "≤ 2.0" mod64d mod64d_wc
goal "$self_n same-file expansions ÷ the bits in place" "< 4" labself labflat
goal "qvrlt-dump, default width ÷ \`qvrlt -r\`" "≤ 3" rev_d rev
goal "\`xxd -b\` ÷ \`qvrlt -r\`" "" rev_xb rev
goal "\`qvrlt-dump -r\` ÷ qvrlt translating the dump to a file" "≤ 1.5" back_r back_q
m0=${many_counts[0]} m1=${many_counts[1]} m2=${many_counts[2]}
goal "$m2 ÷ $m1 expansions of $many_defs definitions" "≤ 12" "many$m2" "many$m1"
goal "$m0 expansions of them under 30 names of the file ÷ under one" "≤ 1.5" manynames "many$m0"
# extra A B C: (MED[A] - MED[B]) / MED[C] for one build's keys
extra() { [[ -n ${MED[$1]:-} && -n ${MED[$2]:-} && -n ${MED[$3]:-} ]] &&
    perl -e 'printf "%.2f", ($ARGV[0] - $ARGV[1]) / $ARGV[2]' "${MED[$1]}" "${MED[$2]}" "${MED[$3]}" || printf 'n/a'; }
line="| into an existing output, what it costs more than into a removed one ÷ \`wc -l\` | ≤ 1.3 | $(extra exist exist_fresh exist_wc)"
((two)) && line+=" | $(extra old:exist old:exist_fresh exist_wc)"
echo "$line |"
[[ -x $C ]] && goal "qvrlt-check on the \`-\` commented source ÷ translating it" "≤ 1.1" check64d tr64d
[[ -x $L ]] && goal "qvrlt-lsp, a typed change of 1 MiB to its diagnostics ÷ qvrlt-check of it" "≤ 2" lsp_change check_typed
[[ -x $C ]] && goal "qvrlt-check with 20 errors in 64 MiB of it ÷ translating it without them" "≤ 25" check_errors clean_tr
if ((two)); then
    echo "| ${label_counts[1]} expansions from another file, old ÷ new | ≥ 20 | $(rat "old:lab${label_counts[1]}" "lab${label_counts[1]}") | |"
    echo "| $m0 expansions from $many_defs definitions in one file, old ÷ new | ≥ 300 | $(rat "old:many$m0" "many$m0") | |"
fi

echo
echo "## Labels"
echo
a=${label_counts[0]} b=${label_counts[1]}
labcol() {    # labcol BUILD: the arguments the summary below takes for one build
    printf '%s\n' "${MED[$(kn "$1" "lab$a")]:-}" "${MED[$(kn "$1" "lab$b")]:-}" \
        "${MED[$(kn "$1" labself)]:-}" "${MED[$(kn "$1" labflat)]:-}"
}
mapfile -t cols < <(for bld in "${BUILDS[@]}"; do labcol "$bld"; done)
perl -e '
    my ($na, $nb, $ns, @m) = @ARGV;
    my @b = map { [@m[4 * $_ .. 4 * $_ + 3]] } 0 .. @m / 4 - 1;
    my $two = @b > 1;
    sub ns { my $t = shift; $t < 1e-6 ? sprintf("%.0f ns", $t * 1e9) : $t < 1e-3 ? sprintf("%.2f µs", $t * 1e6) : sprintf("%.2f ms", $t * 1e3) }
    sub t { my $t = shift; return "n/a" if $t eq ""; $t >= 1 ? sprintf("%.3f s", $t) : sprintf("%.2f ms", $t * 1e3) }
    sub per { my ($t, $n) = @_; $t eq "" ? "n/a" : t($t) . " (" . ns($t / $n) . " each)" }
    sub r { my ($x, $y) = @_; return "n/a" if $x eq "" || $y eq ""; my $r = $x / $y; sprintf $r >= 0.1 ? "%.2f" : "%.2g", $r }
    sub growth {
        my ($ta, $tb) = @_;
        return "n/a" if $ta eq "" || $tb eq "";
        my $e = log($tb / $ta) / log($nb / $na);
        sprintf "%.2f (%s)", $e, $e <= 1.15 ? ($e < 0.9 ? "linear; a fixed cost weighs on the small run" : "linear")
                                : $e < 1.6 ? "worse than linear" : "roughly quadratic or worse";
    }
    sub marg { my ($ta, $tb) = @_; $ta eq "" || $tb eq "" ? "n/a" : ns(($tb - $ta) / ($nb - $na)) }
    my @rows = (
        ["$na expansions from defs.qvrl", map { per($_->[0], $na) } @b],
        ["$nb expansions from defs.qvrl", map { per($_->[1], $nb) } @b],
        ["marginal cost per expansion", map { marg($_->[0], $_->[1]) } @b],
        ["growth exponent (1 = linear, 2 = quadratic)", map { growth($_->[0], $_->[1]) } @b],
        ["$ns same-file expansions", map { per($_->[2], $ns) } @b],
        ["the same source, bits in place", map { t($_->[3]) } @b],
        ["same-file expansions ÷ bits in place", map { r($_->[2], $_->[3]) } @b],
    );
    my @ratio = $two ? (r($b[0][0], $b[1][0]), r($b[0][1], $b[1][1]), "", "", r($b[0][2], $b[1][2]), r($b[0][3], $b[1][3]), "") : ();
    print $two ? "| | new | old | new ÷ old |\n| --- | ---: | ---: | ---: |\n" : "| | qvrlt |\n| --- | ---: |\n";
    for my $i (0 .. $#rows) {
        print "| ", join(" | ", @{$rows[$i]}, $two ? $ratio[$i] : ()), " |\n";
    }
' "$a" "$b" "$self_n" "${cols[@]}"
echo
echo "defs.qvrl holds $ndefs definitions of 1 to 8 bytes; the same-file source is $(fmt_size "$(stat -c %s self.qvrl)") of 8-digit lines with $self_n \`*Lk@*\` expansions spread through it and its $ndefs definitions at its end; the other holds the digits of each expansion in its place ($(fmt_size "$(stat -c %s flat.qvrl)"))."

echo
echo "## Monitoring"
echo
for bld in "${BUILDS[@]}"; do
    k=$(kn "$bld" mon) tag=""; ((two)) && tag="$bld: "
    if [[ -n ${MED[$k]:-} ]]; then
        perl -e 'printf "- %s%s of source gave %d bytes of trace: %.1f MB/s of trace text, %.1f MB/s of source\n",
            $ARGV[4], $ARGV[0], $ARGV[1], $ARGV[1] / $ARGV[3] / 1e6, $ARGV[2] / $ARGV[3] / 1e6' \
            "$(fmt_size "${INB[mon]}")" "${TRACE[$bld]}" "${INB[mon]}" "${MED[$k]}" "$tag"
    else
        echo "- ${tag}not measured: ${NOTE[$k]:-}"
    fi
done

echo
echo "## Start-up"
echo
for bld in "${BUILDS[@]}"; do
    k=$(kn "$bld" start) tag=""; ((two)) && tag="$bld: "
    if [[ -n ${MED[$k]:-} && -n ${MED[start_b]:-} ]]; then
        echo "- $tag$start_runs runs each of a source spelling 16 bytes: qvrlt $(fmt_time "${MED[$k]}"), basenc $(fmt_time "${MED[start_b]}") per run (ratio $(ratio "${MED[$k]}" "${MED[start_b]}"))"
    else
        echo "- ${tag}not measured: ${NOTE[$k]:-} ${NOTE[start_b]:-}"
    fi
done

echo
echo "## Peak RSS"
echo
if ((two)); then
    echo "| run | input | qvrlt | old | basenc |"
    echo "| --- | ---: | ---: | ---: | ---: |"
else
    echo "| run | input | qvrlt | basenc |"
    echo "| --- | ---: | ---: | ---: |"
fi
memrow() {    # memrow RUN INPUT KEY
    local line; line="| $1 | $(fmt_size "$(stat -c %s "$2")") | $(kib "${MEM[$3]}")"
    ((two)) && line+=" | $(kib "${MEM[old:$3]}")"
    echo "$line | $(kib "${MEM[${3}b]}") |"
}
memrow translate small.qvrl tr_small
memrow translate big8.qvrl tr_big
memrow reverse small.bin rv_small
memrow reverse memrev.bin rv_big

echo
echo "## Commands"
echo
echo "Run in the data directory; qvrlt = the binary above${QO:+ (and the old one)}."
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
