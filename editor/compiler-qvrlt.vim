" Vim compiler file for Quorvel sources: ":compiler qvrlt", then ":make"
" checks the current file with qvrlt-check(1) and fills the quickfix list with
" its errors, warnings and notes. Install as compiler/qvrlt.vim in a
" directory of 'runtimepath'.
if exists('current_compiler')
  finish
endif
let current_compiler = 'qvrlt'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

CompilerSet makeprg=qvrlt-check\ --quiet\ --\ %:S
" Errors without a position name only the file, and a file that cannot be read
" is named after the program's own name.
CompilerSet errorformat=%f:%l:%c:\ %trror:\ %m,%f:%l:%c:\ %tarning:\ %m,%f:%l:%c:\ %tote:\ %m,
      \%f:\ %trror:\ %m,qvrlt-check:\ %f:\ %m,%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
