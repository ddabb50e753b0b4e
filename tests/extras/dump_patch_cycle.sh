#!/bin/bash
# dump_patch_cycle.sh QVRLT DUMP SOURCE_DIR: the README's patch cycle, run
# exactly as written there: a copy of /bin/true dumped, one byte edited,
# translated, its length checked and written back with the header's dd
# command; the copy then differs from /bin/true in that one byte alone.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
qvrlt=$(realpath "$1") dump=$(realpath "$2") src=$(realpath "$3")
need dd coreutils
need grep grep
[[ -x /bin/true ]] || die "/bin/true is missing"

script=$(readme_block "$src/README.md" '**A patch cycle.**')
[[ $script == *qvrlt-dump* ]] || die "no patch cycle found in the README"

mkdir "$work/bin" "$work/work"
ln -s "$qvrlt" "$work/bin/qvrlt"
ln -s "$dump" "$work/bin/qvrlt-dump"
cd "$work/work"
out=$(PATH=$work/bin:$PATH bash -euo pipefail -c "$script" 2> err) ||
    die "the cycle fails:"$'\n'"$script"$'\n'"$(cat err)"
[[ $out == $'16\nusage: ./mytrue [ignored command line arguments]' ]] ||
    die "the cycle prints, instead of 16 and the patched help line:"$'\n'"$out"
changed=$({ cmp -l /bin/true mytrue || true; } | wc -l)
((changed == 1)) || die "mytrue differs from /bin/true in $changed bytes, not 1"

# The README's dd line is the command in the dump's header.
offset=$(grep -abo 'Usage: %s' /bin/true | head -n 1 | cut -d: -f1)
readme_dd=$(grep '^dd ' <<<"$script")
eval "readme_words=($readme_dd)"
read -ra header_words <<<"$(sed -n '3s/^- //p' mytrue.qvrl)"
[[ ${readme_words[*]} == "${header_words[*]}" ]] ||
    die "the header says '${header_words[*]}', the README '${readme_words[*]}'"

# Where the offset is the one the README shows, its sample is the real dump.
sample=$(readme_block "$src/README.md" 'The dump, before the edit')
cp /bin/true mytrue
if [[ $offset == 24800 ]]; then
    [[ $("$dump" -s "$offset" -l 16 mytrue) == "$sample" ]] || die "the README's sample dump is not what qvrlt-dump writes"
fi
echo "the README's patch cycle works as written"
