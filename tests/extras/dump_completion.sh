#!/bin/bash
# dump_completion.sh COMPLETION_DIR: the bash and zsh completions of
# qvrlt-dump offer its options (with -r, only those of writing back), no
# value for the numbers, any file for the input and the output, and nothing
# past two names or after -h.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/shipped.sh"
dir=$(cd "$1" && pwd)
need zsh zsh
load_bash_completion "$dir/qvrlt-dump"

complete_line() { complete_with _qvrlt_dump "$1"; }

check_completions 'bash completion' <<'CASES'
qvrlt-dump |data.bin notes.qvrl sub
qvrlt-dump d|data.bin
qvrlt-dump -|--cols= --help --length= --plain --revert --seek= --version -c -h -l -r -s
qvrlt-dump --p|--plain
qvrlt-dump -r -|--dry-run --force --help --seek= --version -h -n -s
qvrlt-dump -c 4 -|--cols= --help --length= --plain --seek= --version -c -h -l -s
qvrlt-dump --revert |data.bin notes.qvrl sub
qvrlt-dump -r a.qvrl b.bin |
qvrlt-dump --plain -|--help --length= --plain --seek= --version -h -l -s
qvrlt-dump -c |
qvrlt-dump -s |
qvrlt-dump -s -4 |data.bin notes.qvrl sub
qvrlt-dump -c 4 d|data.bin
qvrlt-dump data.bin |data.bin notes.qvrl sub
qvrlt-dump data.bin out |
qvrlt-dump -h |
qvrlt-dump --version |
qvrlt-dump -- -|
CASES
complete -p qvrlt-dump >/dev/null 2>&1 || die "the script does not register a completion for qvrlt-dump"

# zsh: loaded by compinit from its directory in a real interactive zsh; it
# adds no = to long options (zsh puts it in when one is chosen).
complete_line() { complete_in_zsh "$dir" "$1"; }

check_completions 'zsh completion' <<'CASES'
qvrlt-dump |data.bin notes.qvrl sub
qvrlt-dump d|data.bin
qvrlt-dump -|--cols --dry-run --force --help --length --plain --revert --seek --version -c -h -l -n -r -s
qvrlt-dump --p|--plain
qvrlt-dump --plain -|--dry-run --force --help --length --seek --version -h -l -n -s
qvrlt-dump -r -|--dry-run --force --help --seek --version -h -n -s
qvrlt-dump -c |
qvrlt-dump -c 4 d|data.bin
qvrlt-dump data.bin |data.bin notes.qvrl sub
qvrlt-dump -h |
CASES
echo "qvrlt-dump completion cases pass"
