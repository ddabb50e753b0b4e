#!/bin/bash
# vim_syntax.sh SOURCE_DIR QVRLT: Vim detects *.qvrl files, shows no error in
# any example, marks the characters qvrlt rejects, and only those, in a small
# fixture, and colours each character of the tricky lines of
# syntax_fixture.qvrl as what qvrlt makes of it (classes.pl).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/shipped.sh"
src=$1 qvrlt=$2
need vim vim
vim --version | grep -q '+syntax' || skip "this vim has no syntax support (Debian package vim)"

# The installed runtime-path layout.
mkdir -p "$work/rtp/syntax" "$work/rtp/ftdetect"
cp "$src/editor/qvrlt.vim" "$work/rtp/syntax/qvrlt.vim"
cp "$src/editor/ftdetect-qvrlt.vim" "$work/rtp/ftdetect/qvrlt.vim"

# Writes the file type, then line:column of every character in an Error group.
cat >"$work/scan.vim" <<'VIM'
let s:out = [&filetype]
for s:l in range(1, line('$'))
  for s:c in range(1, len(getline(s:l)))
    if synIDattr(synIDtrans(synID(s:l, s:c, 1)), 'name') ==# 'Error'
      call add(s:out, s:l . ':' . s:c)
    endif
  endfor
endfor
call writefile(s:out, $SCAN_OUT)
qall!
VIM

# scan FILE: prints the scan result of FILE. No swap file (-n): the examples are in the source tree,
# which other tests copy at the same time.
scan() {
    SCAN_OUT=$work/scan.out HOME=$work vim -n -Nu NONE -i NONE -es \
        -c "set rtp^=$work/rtp" -c 'filetype on' -c 'syntax on' \
        -c "edit $1" -c "source $work/scan.vim" </dev/null >/dev/null 2>&1 ||
        die "vim failed on $1"
    paste -sd' ' "$work/scan.out"
}

for example in "$src"/examples/*.qvrl; do
    got=$(scan "$example")
    [[ $got == qvrlt ]] || die "$(basename "$example"): want file type qvrlt and no errors, got '$got'"
done

# Expected errors: x at 1:4, a nested ( at 2:9, a digit 2 at 5:1, and b at
# 6:11, after the ; inside a comment that ends the definition.
printf '%s\n' \
    '01 x' \
    '(ab) 01 ( 1;' \
    '*my label@ defs.qvrl *  #c ( ; #' \
    '- note (x) ; * @' \
    '2' \
    '(z) 0 - a;b' \
    '1 # spans' \
    'lines # 0' >"$work/fixture.qvrl"
got=$(scan "$work/fixture.qvrl")
want='qvrlt 1:4 2:9 5:1 6:11'
[[ $got == "$want" ]] || die "fixture: want '$want', got '$got'"

# One letter per character, as classes.pl writes them, from the syntax
# group each character ends up in.
cat >"$work/classes.vim" <<'VIM'
let s:kind = {'qvrltBit': 'b', 'qvrltLineComment': 'c', 'qvrltBlockComment': 'c',
      \ 'qvrltTodo': 'c', 'qvrltError': 'e', 'qvrltDelimiter': 'l', 'qvrltExpansion': 'l',
      \ 'qvrltPath': 'l', 'qvrltLabelName': 'l', 'qvrltLabelClose': 'l'}
let s:out = []
for s:l in range(1, line('$'))
  let s:row = ''
  for s:c in range(1, len(getline(s:l)))
    let s:name = synIDattr(synID(s:l, s:c, 1), 'name')
    let s:row .= getline(s:l)[s:c - 1] =~ '[ \t]' ? ' ' : get(s:kind, s:name, '?')
  endfor
  call add(s:out, s:row)
endfor
call writefile(s:out, $SCAN_OUT)
qall!
VIM

cd "$work"
cp "$here/syntax_fixture.qvrl" tricky.qvrl
printf '(pair) 11 ;\n' >defs.qvrl
perl "$here/classes.pl" "$qvrlt" tricky.qvrl >want.txt || die "classes.pl failed"
SCAN_OUT=$work/got.txt HOME=$work vim -n -Nu NONE -i NONE -es \
    -c "set rtp^=$work/rtp" -c 'filetype on' -c 'syntax on' \
    -c 'edit tricky.qvrl' -c "source $work/classes.vim" </dev/null >/dev/null 2>&1 ||
    die "vim failed on tricky.qvrl"
compare_classes tricky.qvrl want.txt got.txt vim
echo "vim syntax checks pass"
