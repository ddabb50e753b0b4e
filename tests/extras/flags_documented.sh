#!/bin/bash
# Every flag the help screen advertises is in the manual page and in the
# bash and zsh completions, and every flag the bash completion offers is one
# qvrlt accepts.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
qvrlt=$1 src=$2

help=$("$qvrlt" -h </dev/null) || die "qvrlt -h failed"
mapfile -t flags < <(grep '^+' <<<"$help" | grep -oE -- '(^|[[:space:],])--?[[:alnum:]]+' |
    grep -oE -- '--?[[:alnum:]]+' | sort -u)
((${#flags[@]} >= 14)) || die "found only ${#flags[@]} flags in the help screen:"$'\n'"$help"

man=$(<"$src/man/qvrlt.1")
completion=$(<"$src/completion/qvrlt")
zsh_completion=$(<"$src/completion/_qvrlt")
for flag in "${flags[@]}"; do
    grep -qF -- "${flag//-/\\-}" <<<"$man" || die "manual page does not mention $flag"
    grep -qE -- "(^|[[:space:]'])$flag([[:space:]']|$)" <<<"$completion" ||
        die "completion does not offer $flag"
    grep -qF -- "'$flag:" <<<"$zsh_completion" || die "zsh completion does not offer $flag"
done

# Offered flags: the word list handed to compgen -W.
mapfile -t offered < <(sed -n "/compgen -W '/,/' --/p" "$src/completion/qvrlt" |
    sed "s/.*compgen -W '//; s/' --.*//" | grep -oE -- '--?[[:alnum:]]+' | sort -u)
((${#offered[@]} >= 14)) || die "could not read the completion's flag list"
for flag in "${offered[@]}"; do
    # 7 leaves the menu at once; a bounded wait guards against a menu
    # that does not end.
    rc=0
    out=$(cd "$work" && printf '7\n' | timeout 10 "$qvrlt" "$flag") || rc=$?
    [[ $rc -ne 124 ]] || die "qvrlt $flag did not finish"
    [[ $out != *'(Error Code: 100)'* ]] || die "completion offers $flag, which qvrlt rejects: $out"
done
echo "${#flags[@]} flags documented and completed"
