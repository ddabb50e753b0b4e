#!/bin/bash
# check_completion.sh COMPLETION_DIR QVRLT_CHECK: bash offers qvrlt-check's
# options, the formats, any file after -MF and .qvrl sources elsewhere; every
# option it offers is one qvrlt-check accepts, and zsh, --help and the manual
# page name each of them.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
dir=$(cd "$1" && pwd) check=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
load_bash_completion "$dir/qvrlt-check"
printf '01000001\n' >ok.qvrl

complete_line() { complete_with _qvrlt_check "$1"; }

check_completions 'completion' <<'CASES'
qvrlt-check |notes.qvrl ok.qvrl sub
qvrlt-check --w|--werror
qvrlt-check --format=g|github gnu
qvrlt-check --format |github gnu sarif
qvrlt-check --format=s|sarif
qvrlt-check -MF |data.bin notes.qvrl ok.qvrl sub
qvrlt-check -MT |
qvrlt-check --help |
CASES

zsh=$(<"$dir/_qvrlt-check")
man=$(<"$dir/../man/qvrlt-check.1")
help=$("$check" --help)
for option in -q --quiet --werror --unused --listing --all-definitions --max-errors --format -M -MF -MT -MQ -MP -h \
    --help --version; do
    args=("$option")
    [[ $option == --format || $option == -M[FTQ] ]] && args+=(gnu)
    [[ $option == --max-errors ]] && args=(--max-errors=3)
    "$check" "${args[@]}" ok.qvrl </dev/null >/dev/null 2>&1 || die "qvrlt-check does not accept $option"
    grep -qF -- "$option" <<<"$(complete_line "qvrlt-check -")" || die "bash does not offer $option"
    grep -qE -- "(^|[{,')])$option[=,}'[]" <<<"$zsh" || die "zsh does not offer $option"
    grep -qF -- "${option//-/\\-}" <<<"$man" || die "the manual page does not mention $option"
    grep -qE -- "(^|[ ,])$option([ ,=]|$)" <<<"$help" || die "--help does not mention $option"
done
echo "qvrlt-check's completions offer what it accepts"
