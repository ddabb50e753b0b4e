#!/bin/bash
# dump_patch_cycle.sh QVRLT DUMP SOURCE_DIR: the README's patch cycle, run
# exactly as written there: a copy of /bin/true dumped, one byte edited,
# translated, its length checked and written back with the header's dd
# command; the copy then differs from /bin/true in that one byte alone.
set -euo pipefail
. "$(dirname "$0")/common.sh"
qvrlt=$(realpath "$1") dump=$(realpath "$2") src=$(realpath "$3")
need dd coreutils
need grep grep
[[ -x /bin/true ]] || fail "/bin/true is missing"
make_tmp

script=$(readme_block "$src/README.md" '**A patch cycle.**')
[[ $script == *qvrlt-dump* ]] || fail "no patch cycle found in the README"

mkdir "$tmp/bin" "$tmp/work"
ln -s "$qvrlt" "$tmp/bin/qvrlt"
ln -s "$dump" "$tmp/bin/qvrlt-dump"
cd "$tmp/work"
out=$(PATH=$tmp/bin:$PATH bash -euo pipefail -c "$script" 2> err) ||
    fail "the cycle fails:"$'\n'"$script"$'\n'"$(cat err)"
[[ $out == $'16\nusage: ./mytrue [ignored command line arguments]' ]] ||
    fail "the cycle prints, instead of 16 and the patched help line:"$'\n'"$out"
changed=$({ cmp -l /bin/true mytrue || true; } | wc -l)
((changed == 1)) || fail "mytrue differs from /bin/true in $changed bytes, not 1"

# The README's dd line is the command in the dump's header.
offset=$(grep -abo 'Usage: %s' /bin/true | head -n 1 | cut -d: -f1)
readme_dd=$(grep '^dd ' <<<"$script")
eval "readme_words=($readme_dd)"
read -ra header_words <<<"$(sed -n '3s/^- //p' mytrue.qvrl)"
[[ ${readme_words[*]} == "${header_words[*]}" ]] ||
    fail "the header says '${header_words[*]}', the README '${readme_words[*]}'"

# Where the offset is the one the README shows, its sample is the real dump.
sample=$(readme_block "$src/README.md" 'The dump, before the edit')
cp /bin/true mytrue
if [[ $offset == 24800 ]]; then
    [[ $("$dump" -s "$offset" -l 16 mytrue) == "$sample" ]] || fail "the README's sample dump is not what qvrlt-dump writes"
fi
echo "the README's patch cycle works as written"
