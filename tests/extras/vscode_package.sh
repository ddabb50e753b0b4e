#!/bin/bash
# vscode_package.sh SOURCE_DIR QVRLT_CHECK TOOLS_DIR: the VS Code extension packs into a .vsix with
# @vscode/vsce, from a fresh copy and its lock file, without a question asked; the manifest names the
# language, grammar, matcher and client it ships; its engines.vscode is the client library's; and
# its problem matcher is the README's and reads qvrlt-check's diagnostics.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/shipped.sh"
. "$here/vscode/tools.sh"
src=$1 check=$2
npm_tools "$3"
need unzip unzip

node --check "$src/editor/vscode/extension.js" || fail "extension.js is no valid JavaScript"
cp -r "$src/editor/vscode" ext
rm -rf ext/node_modules ext/*.vsix
(cd ext && npm ci --omit=dev --ignore-scripts --no-audit --no-fund --loglevel=error </dev/null) ||
    die "npm ci of the extension failed"
(cd ext && vsce package --allow-missing-repository --out ../quorvel.vsix </dev/null >../vsce.log 2>&1) ||
    die "vsce package failed: $(cat vsce.log)"

unzip -Z1 quorvel.vsix >files.txt
for f in extension.vsixmanifest extension/package.json extension/extension.js \
        extension/language-configuration.json extension/syntaxes/quorvel.tmLanguage.json \
        extension/LICENSE.txt extension/README.md extension/node_modules/vscode-languageclient/node.js; do
    grep -qxF "$f" files.txt || fail "the .vsix lacks $f"
done
! grep -E '\.vsix$|^extension/test' files.txt || fail "the .vsix holds what it should not"

unzip -p quorvel.vsix extension.vsixmanifest >manifest.xml
for want in '<Identity Language="en-US" Id="quorvel" Version="1.0.0" Publisher="qvrlt"' \
        '<Property Id="Microsoft.VisualStudio.Code.Engine" Value="^1.82.0" />' \
        '<Asset Type="Microsoft.VisualStudio.Code.Manifest" Path="extension/package.json"'; do
    grep -qF "$want" manifest.xml || fail "the manifest lacks '$want'"
done
unzip -p quorvel.vsix extension/package.json >package.json
unzip -p quorvel.vsix extension/language-configuration.json >language-configuration.json

# The packed package.json against the client library packed with it, the README's task and a real
# diagnostic of qvrlt-check.
printf '01 x\n' >bad.qvrl
"$check" bad.qvrl >/dev/null 2>diagnostics.txt && die "qvrlt-check passed bad.qvrl"
node - "$src/README.md" ext/node_modules/vscode-languageclient/package.json diagnostics.txt <<'JS' ||
'use strict';
const fs = require('fs');
const [readme, client, diagnostics] = process.argv.slice(2);
const ext = JSON.parse(fs.readFileSync('package.json', 'utf8'));
const problems = [];
const expect = (ok, what) => ok || problems.push(what);

const language = ext.contributes.languages[0];
expect(language.id === 'quorvel' && language.extensions.join() === '.qvrl', 'language quorvel for .qvrl');
const grammar = ext.contributes.grammars[0];
expect(grammar.language === 'quorvel' && grammar.scopeName === 'source.quorvel', 'grammar source.quorvel');
expect(ext.main === './extension.js', 'main is extension.js');
const configuration = JSON.parse(fs.readFileSync('language-configuration.json', 'utf8'));
expect(JSON.stringify([configuration.comments, configuration.brackets]) ===
       JSON.stringify([{lineComment: '-', blockComment: ['#', '#']}, [['(', ')']]]),
       'comments - and # #, brackets ( )');
const library = JSON.parse(fs.readFileSync(client, 'utf8'));
expect(ext.dependencies['vscode-languageclient'] === library.version, 'the client library packed is the one named');
expect(ext.engines.vscode === library.engines.vscode,
       `engines.vscode ${ext.engines.vscode} is the client library's ${library.engines.vscode}`);

// The task of the README's VS Code paragraph.
const text = fs.readFileSync(readme, 'utf8');
const block = text.slice(text.indexOf('**VS Code.**')).split('```')[1];
const task = JSON.parse(block).tasks[0].problemMatcher;
const matcher = ext.contributes.problemMatchers.find((m) => m.name === 'qvrlt-check');
for (const key of ['owner', 'severity', 'fileLocation', 'pattern']) {
  expect(JSON.stringify(matcher[key]) === JSON.stringify(task[key]), `problem matcher ${key} as in the README`);
}
const lines = fs.readFileSync(diagnostics, 'utf8').split('\n').filter((l) => l);
const pattern = new RegExp(matcher.pattern.regexp);
const match = pattern.exec(lines[0]) || [];
expect(match[matcher.pattern.file] === 'bad.qvrl' && match[matcher.pattern.line] === '1' &&
       match[matcher.pattern.column] === '4' && match[matcher.pattern.severity] === 'error',
       `the matcher reads '${lines[0]}'`);

if (problems.length) {
  console.error('wrong in the packed extension: ' + problems.join('; '));
  process.exit(1);
}
JS
    fail "the packed extension is wrong"
finish "the VS Code extension packs, and its manifest holds"
