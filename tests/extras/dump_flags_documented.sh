#!/bin/bash
# dump_flags_documented.sh DUMP SOURCE_DIR: every option qvrlt-dump --help
# lists is in its manual page, its bash and zsh completions and the README,
# and is one qvrlt-dump accepts.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
dump=$(realpath "$1") src=$2
printf x > "$work/byte"
"$dump" "$work/byte" "$work/byte.qvrl"

help=$("$dump" --help) || die "qvrlt-dump --help failed"
mapfile -t flags < <(grep -E '^ +-' <<<"$help" | cut -c1-22 | grep -oE -- '--?[[:alnum:]][[:alnum:]-]*' | sort -u)
((${#flags[@]} >= 9)) || die "found only ${#flags[@]} options in the help:"$'\n'"$help"

man=$(<"$src/man/qvrlt-dump.1")
bash_completion=$(<"$src/completion/qvrlt-dump")
zsh_completion=$(<"$src/completion/_qvrlt-dump")
readme=$(<"$src/README.md")
for flag in "${flags[@]}"; do
    grep -qF -- "${flag//-/\\-}" <<<"$man" || die "manual page does not mention $flag"
    grep -qE -- "(^|[[:space:]\"'])$flag([[:space:]\"'=]|$)" <<<"$bash_completion" ||
        die "bash completion does not offer $flag"
    grep -qE -- "[{,')]$flag[]+=,}[]" <<<"$zsh_completion" || die "zsh completion does not offer $flag"
    grep -qF -- "\`$flag" <<<"$readme" || die "README does not mention $flag"
    case $flag in
        -c | --cols | -s | --seek | -l | --length) args=("$flag" 1 byte) ;;
        # Writing back takes a dump: previewed, so that nothing is written.
        -r | --revert | -n | --dry-run | --force) args=(-r -n "$flag" byte.qvrl) ;;
        *) args=("$flag" byte) ;;
    esac
    rc=0
    out=$(cd "$work" && "$dump" "${args[@]}" 2>&1 >/dev/null) || rc=$?
    ((rc == 0)) || die "qvrlt-dump ${args[*]} on a byte fails (status $rc): $out"
done
echo "${#flags[@]} options documented and completed"
