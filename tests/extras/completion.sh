#!/bin/bash
# Bash completion offers what qvrlt would accept at the cursor: flags,
# any file as output, .qvrl sources (and directories) as input, any file
# as the input of a reverse translation.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
script=$1
framework=/usr/share/bash-completion/bash_completion
[[ -r $framework ]] || skip "no $framework (Debian package bash-completion, which tools/install-deps.sh installs)"

cd "$work"
mkdir sub
touch notes.qvrl data.bin

set +u # the completion framework is not written for nounset
. "$framework"
. "$script"
set -u

# complete LINE: COMPREPLY for the cursor at the end of LINE, sorted, one line.
complete_line() {
    local line=$1
    COMP_LINE=$line COMP_POINT=${#line}
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    set +u
    _qvrlt qvrlt "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    set -u
    printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

check_completions 'completion' <<'CASES'
qvrlt |notes.qvrl sub
qvrlt n|notes.qvrl
qvrlt -o |data.bin notes.qvrl sub
qvrlt --output d|data.bin
qvrlt -i |notes.qvrl sub
qvrlt --input d|
qvrlt -r |data.bin notes.qvrl sub
qvrlt --reverse -o x -i d|data.bin
qvrlt -r -8 |notes.qvrl sub
qvrlt -8 -r --interface |notes.qvrl sub
qvrlt -o -r |notes.qvrl sub
qvrlt -o -i |notes.qvrl sub
qvrlt -i -o |notes.qvrl sub
qvrlt --mo|--modbytes --monitor
qvrlt --ver|--ver --version
qvrlt -o out --in|--input --interface
qvrlt -h |
qvrlt notes.qvrl --version |
CASES

complete -p qvrlt >/dev/null 2>&1 || die "the script does not register a completion for qvrlt"
echo "completion cases pass"
