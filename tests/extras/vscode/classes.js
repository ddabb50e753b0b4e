// classes.js GRAMMAR SOURCE: the scopes the TextMate GRAMMAR gives each character of SOURCE as the
// letters of classes.pl (b bit, c comment, l label, e error, a blank for layout), one line a line.
'use strict';
const fs = require('fs');
const path = require('path');
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const [grammarPath, sourcePath] = process.argv.slice(2);
const wasm = fs.readFileSync(path.join(path.dirname(require.resolve('vscode-oniguruma')), 'onig.wasm'));

// The innermost scope that says what a character is.
function letter(scopes) {
  for (const scope of [...scopes].reverse()) {
    if (scope.startsWith('invalid.')) return 'e';
    if (scope.startsWith('comment.')) return 'c';
    if (scope.startsWith('constant.numeric.')) return 'b';
    if (scope.startsWith('meta.')) return 'l';
  }
  return '?';
}

async function main() {
  await oniguruma.loadWASM(wasm.buffer);
  const registry = new textmate.Registry({
    onigLib: Promise.resolve(oniguruma),
    loadGrammar: async () => textmate.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath),
  });
  const grammar = await registry.loadGrammar('source.quorvel');
  let stack = textmate.INITIAL;
  const text = fs.readFileSync(sourcePath, 'utf8').replace(/\n$/, '');
  const out = [];
  for (const line of text.split('\n')) {
    const result = grammar.tokenizeLine(line, stack);
    let row = '';
    for (const token of result.tokens) {
      for (const ch of line.slice(token.startIndex, token.endIndex)) {
        // classes.pl counts bytes.
        row += (/[ \t]/.test(ch) ? ' ' : letter(token.scopes)).repeat(Buffer.byteLength(ch));
      }
    }
    out.push(row);
    stack = result.ruleStack;
  }
  process.stdout.write(out.map((row) => row + '\n').join(''));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
