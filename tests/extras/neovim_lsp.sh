#!/bin/bash
# neovim_lsp.sh SOURCE_DIR QVRLT_LSP: Neovim (0.7, Debian's) as a real client of qvrlt-lsp, headless:
# the lifecycle and its statuses, the encoding it negotiates, diagnostics that follow a typed change in
# UTF-16 columns, a save, go to definition across two files, hover, symbols, another buffer's diagnostics
# that follow an unsaved change of its definition file, and MethodNotFound for what it does not offer. Then the README's init.lua attaches qvrlt-lsp to a .qvrl buffer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/shipped.sh"
src=$1 lsp=$2
need nvim neovim
nvim --headless -u NONE -i NONE -n -c 'lua if vim.lsp.start_client then vim.cmd("qall!") end' -c 'cquit 3' \
    </dev/null >/dev/null 2>&1 || skip "this Neovim has no vim.lsp.start_client"

# What the client sends is kept, and qvrlt-lsp's own status reaches Neovim: it replaces the shell.
cat >server.sh <<SH
#!/bin/bash
exec "$lsp" < <(tee -a "$work/sent") 2>>"$work/server.log"
SH
chmod +x server.sh
printf '01\n#\xc3\xa9\xf0\x9d\x84\x9e# x\n' >wide.qvrl
printf '(l)01101100;\n' >defs.qvrl
printf '*l@defs.qvrl* 01000001\n' >main.qvrl

RESULT=$work/result.txt QVRLT_LSP=$work/server.sh HOME=$work timeout 60 \
    nvim --headless -u NONE -i NONE -n -c "luafile $here/neovim_lsp.lua" </dev/null >nvim.log 2>&1 ||
    die "Neovim failed: $(cat nvim.log)"
want='initialized true
positionEncoding utf-16
change 2
attached true
diagnostic 1:10 Unrecognized character: "x" [200]
formatting -32601
definition defs.qvrl 0
hover expansion bytes `0x6c`
hover digit output offset 1
symbols 1 l
unsaved definition 0:0 Unrecognized character: "x" [200]
closed definition 0
exit after shutdown 0
exit without shutdown 1'
[[ $(cat result.txt) == "$want" ]] || fail "Neovim saw:"$'\n'"$(cat result.txt)"$'\n'"want:"$'\n'"$want"
! grep -q 'Error' nvim.log || fail "Neovim reported errors: $(cat nvim.log)"
[[ ! -s server.log ]] || fail "qvrlt-lsp complained: $(cat server.log)"
[[ $(cat wide.qvrl) == $'01\n#\xc3\xa9\xf0\x9d\x84\x9e# 1x' ]] || fail "the typed change went wrong: $(cat wide.qvrl)"

# The client's typed change, in its own columns, was sent as an incremental change.
grep -q '"textDocument\\\?/didChange".*"range"\|"range".*"textDocument\\\?/didChange"' sent ||
    fail "Neovim sent no incremental change"
# The README's setup, with the installed runtime path here and qvrlt-lsp in PATH.
mkdir -p rtp/ftdetect
cp "$src/editor/ftdetect-qvrlt.vim" rtp/ftdetect/qvrlt.vim
readme_block "$src/README.md" '**Neovim 0.7**' | sed "s|/usr/local/share/qvrlt/vim|$work/rtp|" >init.lua
cat >attached.lua <<'LUA'
vim.wait(5000, function()
  local clients = vim.lsp.buf_get_clients(0)
  return #vim.tbl_values(clients) == 1 and vim.tbl_values(clients)[1].initialized
end)
local clients = vim.tbl_values(vim.lsp.buf_get_clients(0))
vim.fn.writefile({vim.bo.filetype .. ' ' .. #clients .. ' ' .. tostring(clients[1] and clients[1].initialized)},
                 os.getenv('RESULT'))
vim.cmd('qall!')
LUA
RESULT=$work/readme.txt PATH=$(dirname "$lsp"):$PATH HOME=$work timeout 60 \
    nvim --headless -u init.lua -i NONE -n -c 'edit wide.qvrl' -c "luafile $work/attached.lua" </dev/null \
    >readme.log 2>&1 || die "Neovim failed with the README's init.lua: $(cat readme.log)"
[[ $(cat readme.txt) == 'qvrlt 1 true' ]] ||
    fail "the README's init.lua: want 'qvrlt 1 true' (file type, clients, initialized), got '$(cat readme.txt)'"
finish "Neovim runs qvrlt-lsp through its lifecycle, and with the README's setup"
