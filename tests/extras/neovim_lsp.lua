-- Run by neovim_lsp.sh in a headless Neovim 0.7: starts qvrlt-lsp as that version's users do, types
-- into a buffer and sees its diagnostics follow, saves it, goes to a definition in another file, hovers,
-- lists symbols, types into that file and sees the other's diagnostics follow, asks what the server does not
-- offer, and ends the session two ways. Writes one line per
-- check to $RESULT.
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

-- Attached as the README's FileType autocmd does; the typed "1" stands after "é" and "𝄞", in a comment, and
-- moves the error at "x" from UTF-16 column 6 to 7, which Neovim turns back into byte column 10.
vim.cmd('autocmd FileType qvrlt lua vim.lsp.buf_attach_client(0, ' .. id .. ')')
vim.cmd('autocmd BufNewFile,BufRead *.qvrl setfiletype qvrlt')
vim.cmd('edit wide.qvrl')
note('attached ' .. tostring(vim.lsp.buf_is_attached(0, id)))
vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes('2G$i1<Esc>', true, false, true), 'xt', false)
local function error_at(column)
  local found = vim.diagnostic.get(0)
  return #found == 1 and found[1].lnum == 1 and found[1].col == column
end
vim.wait(5000, function() return error_at(10) end)
local found = vim.diagnostic.get(0)[1]
note('diagnostic ' .. tostring(found and found.lnum) .. ':' .. tostring(found and found.col) .. ' ' ..
     tostring(found and found.message))
vim.cmd('silent write')

local function ask(method, line, character)
  local reply = client.request_sync(method, {textDocument = {uri = vim.uri_from_bufnr(0)},
                                             position = {line = line, character = character}}, 5000, 0)
  return reply and reply.result, reply and reply.err
end
local _, failure = ask('textDocument/formatting', 0, 0)
note('formatting ' .. tostring(failure and failure.code))
vim.cmd('bwipeout!')

-- Across two files: "*l@defs.qvrl* 01000001".
vim.cmd('edit main.qvrl')
local target = ask('textDocument/definition', 0, 1)
note('definition ' .. tostring(target and vim.fn.fnamemodify(vim.uri_to_fname(target.uri), ':t')) .. ' ' ..
     tostring(target and target.range.start.line))
local on_expansion = ask('textDocument/hover', 0, 1)
note('hover expansion ' .. tostring(on_expansion and on_expansion.contents.value:match('bytes `[^`]*`')))
local on_digit = ask('textDocument/hover', 0, 15)
note('hover digit ' .. tostring(on_digit and on_digit.contents.value:match('^output offset %d+')))
-- main.qvrl stays open: what is typed into defs.qvrl, unsaved, is what its expansion reads.
local main = vim.api.nvim_get_current_buf()
vim.cmd('set hidden')
vim.cmd('edit defs.qvrl')
local symbols = ask('textDocument/documentSymbol', 0, 0)
note('symbols ' .. tostring(symbols and #symbols) .. ' ' .. tostring(symbols and symbols[1] and symbols[1].name))
vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes('0f)ax<Esc>', true, false, true), 'xt', false)
vim.wait(5000, function() return #vim.diagnostic.get(main) == 1 end)
local in_main = vim.diagnostic.get(main)[1]
note('unsaved definition ' .. tostring(in_main and in_main.lnum) .. ':' .. tostring(in_main and in_main.col) .. ' ' ..
     tostring(in_main and in_main.message))
-- Closed without saving, the file is read again.
vim.cmd('bwipeout!')
vim.wait(5000, function() return #vim.diagnostic.get(main) == 0 end)
note('closed definition ' .. #vim.diagnostic.get(main))
vim.cmd('buffer ' .. main)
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
