#!/bin/bash
# vscode_grammar.sh SOURCE_DIR QVRLT TOOLS_DIR: the TextMate grammar of the VS Code extension passes
# the annotated fixture under vscode-tmgrammar-test, marks nothing in the examples as an error, and
# gives each character of the tricky lines of syntax_fixture.qvrl the class of what qvrlt makes of it
# (classes.pl).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/shipped.sh"
. "$here/vscode/tools.sh"
src=$1 qvrlt=$2
npm_tools "$3"
grammar=$src/editor/vscode/syntaxes/quorvel.tmLanguage.json

vscode-tmgrammar-test --compact -g "$grammar" "$here/vscode/grammar_test.qvrl" ||
    fail "the grammar fails its annotated fixture"

for example in "$src"/examples/*.qvrl; do
    node "$here/vscode/classes.js" "$grammar" "$example" >classes.txt || die "classes.js failed on $example"
    ! grep -q '[e?]' classes.txt ||
        fail "$(basename "$example"): the grammar marks errors on lines $(grep -n '[e?]' classes.txt | cut -d: -f1 | paste -sd' ')"
done

cp "$here/syntax_fixture.qvrl" tricky.qvrl
printf '(pair) 11 ;\n' >defs.qvrl
perl "$here/classes.pl" "$qvrlt" tricky.qvrl >want.txt || die "classes.pl failed"
node "$here/vscode/classes.js" "$grammar" tricky.qvrl >got.txt || die "classes.js failed"
compare_classes tricky.qvrl want.txt got.txt "the VS Code grammar's"
finish "the VS Code grammar passes its fixture and agrees with qvrlt"
