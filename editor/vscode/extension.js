// Starts qvrlt-lsp for Quorvel buffers and stops it with the editor.
'use strict';
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function serverOptions() {
  const settings = vscode.workspace.getConfiguration('quorvel.server');
  const folder = vscode.workspace.workspaceFolders?.[0];
  // Label paths are taken from the working directory, as qvrlt takes them.
  return {
    command: settings.get('path', 'qvrlt-lsp'),
    args: settings.get('arguments', []),
    options: folder ? { cwd: folder.uri.fsPath } : {},
  };
}

function activate(context) {
  client = new LanguageClient('quorvel', 'qvrlt-lsp', serverOptions(), {
    documentSelector: [{ language: 'quorvel' }],
  });
  context.subscriptions.push(client);
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
