#!/bin/bash
# dump_patch_cycle.sh QVRLT DUMP SOURCE_DIR: the README's patch cycle, run
# exactly as written there: a copy of /bin/true dumped, one byte edited,
# previewed and written back with qvrlt-dump -r; the copy then differs from
# /bin/true in that one byte alone. The header's dd command, run as printed
# on a dump qvrlt translates, patches the same byte.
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
[[ $out == 'usage: ./mytrue [ignored command line arguments]' ]] ||
    die "the cycle prints, instead of the patched help line:"$'\n'"$out"
offset=$(grep -abo 'Usage: %s' /bin/true | head -n 1 | cut -d: -f1)
change=$(printf '0x%x: 55 -> 75 (1 byte)' "$offset")
[[ $(cat err) == "$change"$'\ndry run: nothing written\n'"$change" ]] ||
    die "the cycle says, instead of the change twice:"$'\n'"$(cat err)"
changed=$({ cmp -l /bin/true mytrue || true; } | wc -l)
((changed == 1)) || die "mytrue differs from /bin/true in $changed bytes, not 1"

# The header's dd line, run in bash as printed, patches the same byte.
cp mytrue patched
cp /bin/true mytrue
"$qvrlt" mytrue.qvrl -o range.bin > /dev/null
bash -c "$(sed -n '3s/^- //p' mytrue.qvrl)" 2> /dev/null || die "the header's dd line fails"
cmp -s mytrue patched || die "the header's dd line writes other bytes than qvrlt-dump -r"

# Where the offset is the one the README shows, its samples are the real dump and what -r says.
sample=$(readme_block "$src/README.md" 'The dump, before the edit')
cp /bin/true mytrue
if [[ $offset == 24800 ]]; then
    [[ $("$dump" -s "$offset" -l 16 mytrue mytrue.qvrl && cat mytrue.qvrl) == "$sample" ]] ||
        die "the README's sample dump is not what qvrlt-dump writes"
    [[ $(readme_block "$src/README.md" 'The preview and the write') == "$change" ]] ||
        die "the README's change line is not what qvrlt-dump -r says"
fi
echo "the README's patch cycle works as written"
