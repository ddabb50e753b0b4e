#!/usr/bin/env bash
# qvrlt against the reading floor: translation and -8 pinned to one core, each run followed by `wc -l`
# of the same file, with the medians of wall, user and system time.
# Usage: bench/floor.sh [-n RUNS] [-c CORE] BINARY [OLD_BINARY]
set -uo pipefail

die() { echo "bench/floor.sh: $*" >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
runs=9 core=${FLOOR_CORE:-1}
while getopts n:c: opt; do
    case $opt in
        n) runs=$OPTARG ;;
        c) core=$OPTARG ;;
        *) die "usage: bench/floor.sh [-n RUNS] [-c CORE] BINARY [OLD_BINARY]" ;;
    esac
done
shift $((OPTIND - 1))
(($# >= 1 && $# <= 2)) || die "usage: bench/floor.sh [-n RUNS] [-c CORE] BINARY [OLD_BINARY]"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "-n takes a positive count"
command -v taskset > /dev/null || die "needs taskset (util-linux)"
builds=()
for b in "$@"; do
    [[ -x $b ]] || die "not an executable: $b"
    builds+=("$(realpath "$b")")
done

# The data: FLOOR_DATA names a directory holding them from an earlier run, else they are made here.
spelled=$((64 * 1048576 / ${BENCH_SCALE:-1}))
if [[ -n ${FLOOR_DATA:-} ]]; then
    cd "$FLOOR_DATA" || die "cannot enter $FLOOR_DATA"
else
    T=$(mktemp -d "${BENCH_DIR:-/tmp}/qvrlt-floor.XXXXXX") || die "cannot make a temporary directory"
    trap 'rm -rf "$T"' EXIT
    cd "$T" || die "cannot enter $T"
fi
if [[ ! -s big64h.qvrl ]]; then
    echo "== generating sources spelling $spelled bytes" >&2
    cc -O2 -o gen "$here/gen.c" || die "cannot compile bench/gen.c"
    for kind in 8 64 64d 64h; do ./gen "src$kind" 1 "$spelled" > "big$kind.qvrl" || die "data generation failed"; done
fi

# timed CMD...: prints "wall user system" in seconds, from bash's own clock and the child's rusage.
timed() {
    local TIMEFORMAT='%3R %3U %3S' t
    t=$({ time taskset -c "$core" "$@" > /dev/null 2>&1; } 2>&1) || { echo "failed: $*" >&2; return 1; }
    printf '%s\n' "$t"
}
median() { perl -e 'my @v = sort { $a <=> $b } @ARGV; printf "%.3f", $v[$#v / 2]' "$@"; }

rows=("translate 8-digit lines|big8.qvrl|" "translate 64-digit lines, a comment line every 16|big64.qvrl|"
      "translate 64 digits and a \`-\` comment a line|big64d.qvrl|" "translate 64 digits and a \`#\` comment a line|big64h.qvrl|"
      "-8, 8-digit lines|big8.qvrl|-8" "-8, 64 digits and a \`-\` comment a line|big64d.qvrl|-8")
echo "Pinned to core $core, $runs rounds of each build then \`wc -l\`; medians in seconds."
echo
header="| run | wc -l wall | wc user / sys"
rule="| --- | ---: | ---:"
for i in "${!builds[@]}"; do
    name=new; ((i)) && name=old
    header+=" | $name wall | $name user / sys | $name ÷ wc"
    rule+=" | ---: | ---: | ---:"
done
echo "$header |"
echo "$rule |"
for row in "${rows[@]}"; do
    IFS='|' read -r label file flag <<< "$row"
    declare -A W U S
    W=() U=() S=()
    for ((r = 0; r < runs; r++)); do
        for i in "${!builds[@]}"; do
            if [[ -n $flag ]]; then t=$(timed "${builds[$i]}" "$flag" "$file"); else t=$(timed "${builds[$i]}" "$file" -o /dev/./null); fi || exit 1
            read -r w u s <<< "$t"; W[$i]+=" $w" U[$i]+=" $u" S[$i]+=" $s"
        done
        t=$(timed wc -l "$file") || exit 1
        read -r w u s <<< "$t"; W[wc]+=" $w" U[wc]+=" $u" S[wc]+=" $s"
    done
    wc_wall=$(median ${W[wc]})
    line="| $label | $wc_wall | $(median ${U[wc]}) / $(median ${S[wc]})"
    for i in "${!builds[@]}"; do
        wall=$(median ${W[$i]})
        line+=" | $wall | $(median ${U[$i]}) / $(median ${S[$i]}) | $(perl -e 'printf "%.2f", $ARGV[0] / $ARGV[1]' "$wall" "$wc_wall")"
    done
    echo "$line |"
done
