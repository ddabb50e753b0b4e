#!/bin/bash
# vim_compiler.sh SOURCE_DIR QVRLT_CHECK: with the compiler file, ":compiler
# qvrlt" and ":make" fill Vim's quickfix list with qvrlt-check's errors,
# warnings and notes, each at its file, line and column and with its type,
# and with a file that cannot be read; the ftplugin sets the compiler in
# every .qvrl buffer.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
src=$1 check=$2
need vim vim
mkdir -p "$work/rtp/compiler" "$work/rtp/ftdetect" "$work/rtp/ftplugin" "$work/work"
cp "$src/editor/compiler-qvrlt.vim" "$work/rtp/compiler/qvrlt.vim"
cp "$src/editor/ftdetect-qvrlt.vim" "$work/rtp/ftdetect/qvrlt.vim"
cp "$src/editor/ftplugin-qvrlt.vim" "$work/rtp/ftplugin/qvrlt.vim"
PATH=$(cd "$(dirname "$check")" && pwd):$PATH

cd "$work/work"
printf '0100\n  *b@defs.qvrl*\n' >main.qvrl
printf '(b) 0x;\n' >defs.qvrl
printf '0 # open\n' >open.qvrl

# quickfix FILE [COMMAND]: what ":make" on FILE puts in the quickfix list, one "file:line:col:type" per
# entry, after COMMAND (default ":compiler qvrlt").
quickfix() {
    rm -f qf.out
    HOME=$work vim -n -Nu NONE -i NONE -es -c "set rtp^=$work/rtp" -c 'filetype plugin on' -c "edit $1" \
        -c "${2:-compiler qvrlt}" \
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
# A FILE that cannot be read, named by the program's own message.
got=$(quickfix missing.qvrl)
[[ $got == 'missing.qvrl:0:0:' ]] || die "a file that cannot be read gives '$got'"
# The ftplugin sets the compiler in every .qvrl buffer: ":make" works without ":compiler".
got=$(quickfix main.qvrl 'edit open.qvrl')
[[ $got == 'open.qvrl:1:3:w open.qvrl:1:1:w' ]] || die "without :compiler, the second buffer gives '$got'"
echo "the compiler file fills the quickfix list"
