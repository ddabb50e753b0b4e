#!/bin/bash
# git_diff.sh QVRLT SOURCE_DIR: the README's git recipe, run as written in a
# real repository with the built qvrlt first on PATH: a commit that changes
# one byte of a binary file shows in git diff and git log -p as exactly
# that byte's line of eight digits, once taken out and once put in.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
qvrlt=$1 src=$2
need git git
[[ $(basename "$qvrlt") == qvrlt ]] || die "$qvrlt: the README calls the program qvrlt"
recipe=$(readme_block "$src/README.md" '**git**')
# Nothing from the user's or the machine's git configuration.
export HOME=$work GIT_CONFIG_NOSYSTEM=1
PATH=$(cd "$(dirname "$qvrlt")" && pwd):$PATH

repo=$work/repo
git init -q "$repo"
cd "$repo"
git config user.name test
git config user.email test@example.org
bash -e <<<"$recipe" || die "the README's git recipe failed:"$'\n'"$recipe"

# 64 bytes, the 38th of them 0x5a.
perl -e 'print map { chr(($_ * 37 + 11) % 256) } 0 .. 63; ' >data.bin
printf '\x5a' | dd of=data.bin bs=1 seek=37 conv=notrunc status=none
git add .gitattributes data.bin
git commit -q -m 'a binary file'
printf '\xa5' | dd of=data.bin bs=1 seek=37 conv=notrunc status=none

# changed_lines TEXT: the lines a diff takes out and puts in.
changed_lines() { grep -E '^[-+]' <<<"$1" | grep -vE '^(---|\+\+\+) ' | paste -sd' '; }
want='-01011010 +10100101'

diff=$(git diff data.bin) || die "git diff failed"
[[ $diff != *'Binary files'* ]] || die "git diff shows data.bin as binary:"$'\n'"$diff"
[[ $(changed_lines "$diff") == "$want" ]] ||
    die "git diff: want exactly '$want', got:"$'\n'"$diff"
# The unchanged bytes around it are context, as lines of digits.
grep -qE '^ [01]{8}$' <<<"$diff" || die "git diff shows no context lines of digits:"$'\n'"$diff"

git commit -q -am 'one byte changed'
log=$(git log -p -1 --format=) || die "git log -p failed"
[[ $(changed_lines "$log") == "$want" ]] ||
    die "git log -p: want exactly '$want', got:"$'\n'"$log"
# git names the file as it is, so a name that begins with a dash must still be read as a file.
cp data.bin ./-dash.bin
git add -- -dash.bin
git commit -q -m 'a binary file whose name begins with a dash'
printf '\x5a' | dd of=./-dash.bin bs=1 seek=37 conv=notrunc status=none
diff=$(git diff -- -dash.bin) || die "git diff of -dash.bin failed"
[[ $(changed_lines "$diff") == "-10100101 +01011010" ]] ||
    die "git diff of -dash.bin: want exactly '-10100101 +01011010', got:"$'\n'"$diff"
echo "git shows the changed byte as one line of digits, also in a file named with a leading dash"
