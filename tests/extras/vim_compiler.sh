#!/bin/bash
# vim_compiler.sh SOURCE_DIR QVRLT_CHECK: with the compiler file, ":compiler
# qvrlt" and ":make" fill Vim's quickfix list with qvrlt-check's errors,
# warnings and notes, each at its file, line and column and with its type.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
src=$1 check=$2
need vim vim
mkdir -p "$work/rtp/compiler" "$work/work"
cp "$src/editor/compiler-qvrlt.vim" "$work/rtp/compiler/qvrlt.vim"
PATH=$(cd "$(dirname "$check")" && pwd):$PATH

cd "$work/work"
printf '0100\n  *b@defs.qvrl*\n' >main.qvrl
printf '(b) 0x;\n' >defs.qvrl
printf '0 # open\n' >open.qvrl

# quickfix FILE: what ":make" on FILE puts in the quickfix list, one "file:line:col:type" per entry.
quickfix() {
    rm -f qf.out
    HOME=$work vim -n -Nu NONE -i NONE -es -c "set rtp^=$work/rtp" -c "edit $1" -c 'compiler qvrlt' \
        -c 'silent make' \
        -c "call writefile(map(getqflist(), 'bufname(v:val.bufnr).\":\".v:val.lnum.\":\".v:val.col.\":\".v:val.type'), 'qf.out')" \
        -c 'qall!' </dev/null >/dev/null 2>&1 || true
    [[ -f qf.out ]] || die "vim wrote no quickfix list for $1"
    paste -sd' ' qf.out
}

got=$(quickfix main.qvrl)
[[ $got == 'defs.qvrl:1:6:e main.qvrl:2:3:n main.qvrl:1:1:w' ]] || die "an error in a definition file gives '$got'"
got=$(quickfix open.qvrl)
[[ $got == 'open.qvrl:1:3:w open.qvrl:1:1:w' ]] || die "two warnings give '$got'"
echo "the compiler file fills the quickfix list"
