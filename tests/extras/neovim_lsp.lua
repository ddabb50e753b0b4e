-- Run by neovim_lsp.sh in a headless Neovim 0.7: starts qvrlt-lsp as that version's users do, types
-- into a buffer, saves it, asks what the server does not offer, and ends the session two ways. Writes one
-- line per check to $RESULT.
local lines = {}
local function note(text) table.insert(lines, text) end

local function start(on_exit)
  local id = vim.lsp.start_client({name = 'qvrlt-lsp', cmd = {os.getenv('QVRLT_LSP')}, root_dir = vim.fn.getcwd(),
                                   on_exit = on_exit})
  local client = vim.lsp.get_client_by_id(id)
  vim.wait(5000, function() return client.initialized end)
  return id, client
end

local exit_code
local id, client = start(function(code) exit_code = code end)
note('initialized ' .. tostring(client.initialized))
note('positionEncoding ' .. tostring(client.server_capabilities.positionEncoding))
note('change ' .. tostring(client.server_capabilities.textDocumentSync.change))

-- Attached as the README's FileType autocmd does; the typed "1" stands after "é" and "𝄞".
vim.cmd('autocmd FileType qvrlt lua vim.lsp.buf_attach_client(0, ' .. id .. ')')
vim.cmd('autocmd BufNewFile,BufRead *.qvrl setfiletype qvrlt')
vim.cmd('edit wide.qvrl')
note('attached ' .. tostring(vim.lsp.buf_is_attached(0, id)))
vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes('2G$i1<Esc>', true, false, true), 'xt', false)
vim.cmd('silent write')

local answered, failure
client.request('textDocument/hover', {textDocument = {uri = vim.uri_from_bufnr(0)}, position = {line = 0, character = 0}},
               function(err) answered, failure = true, err end, 0)
vim.wait(5000, function() return answered end)
note('hover ' .. tostring(failure and failure.code))
vim.cmd('bwipeout!')

vim.lsp.stop_client(id)
vim.wait(5000, function() return exit_code ~= nil end)
note('exit after shutdown ' .. tostring(exit_code))

-- An exit without shutdown.
local second_code
local _, second = start(function(code) second_code = code end)
second.notify('exit')
vim.wait(5000, function() return second_code ~= nil end)
note('exit without shutdown ' .. tostring(second_code))

vim.fn.writefile(lines, os.getenv('RESULT'))
vim.cmd('qall!')
