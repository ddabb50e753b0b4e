" Quorvel buffers check with qvrlt-check(1) on ":make", each buffer by itself.
" Install as ftplugin/qvrlt.vim in a directory of 'runtimepath', beside the
" compiler file, and turn on ":filetype plugin on".
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

compiler qvrlt
let b:undo_ftplugin = 'setlocal makeprg< errorformat<'
