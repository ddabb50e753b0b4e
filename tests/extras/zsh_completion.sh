#!/bin/bash
# zsh_completion.sh COMPLETION_DIR: the zsh completion, loaded by compinit
# from its directory in a real interactive zsh, offers what qvrlt would
# accept at the cursor: flags, any file as output, .qvrl sources (and
# directories) as input, any file as the input of a reverse translation.
# As everywhere in zsh, a name that matches no source falls back to any
# file (the file-patterns style), where bash offers nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/shipped.sh"
dir=$(cd "$1" && pwd)
need zsh zsh
[[ -f $dir/_qvrlt ]] || die "$dir/_qvrlt is missing"

cd "$work"
mkdir sub
touch notes.qvrl data.bin

complete_line() { complete_in_zsh "$dir" "$1"; }

check_completions 'zsh completion' <<'CASES'
qvrlt |notes.qvrl sub
qvrlt n|notes.qvrl
qvrlt -o |data.bin notes.qvrl sub
qvrlt --output d|data.bin
qvrlt -i |notes.qvrl sub
qvrlt --input d|data.bin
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

echo "zsh completion cases pass"
