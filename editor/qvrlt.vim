" Vim syntax file
" Language:    Quorvel source, the input of qvrlt(1)
" Filenames:   *.qvrl
"
" Install as syntax/qvrlt.vim in a directory of 'runtimepath', next to
" ftdetect/qvrlt.vim.

if exists('b:current_syntax')
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

" qvrlt rejects every character that no rule below claims, so anything
" else shows as an error. Defined first: later items win at the same spot.
syn match   qvrltError        /\S/

syn match   qvrltBit          /[01]\+/
syn match   qvrltLineComment  /-.*$/ contains=qvrltTodo,@Spell
syn region  qvrltBlockComment start=/#/ end=/#/ contains=qvrltTodo,@Spell
syn keyword qvrltTodo         contained TODO FIXME XXX

" "*" name "@" path "*": the name runs up to the first "@", the path to
" the next "*"; either may span lines. No comments are read in between.
syn region  qvrltExpansion    matchgroup=qvrltDelimiter start=/\*/ end=/\*/
      \ contains=qvrltPath
syn match   qvrltPath         /@\_[^*]*/ contained

" "(" identifier ")" body ";". A translation skips a definition up to its
" first ";", even one inside a comment, hence keepend; only digits,
" layout and comments may stand in the body, a second "(" is an error.
syn region  qvrltDefinition   matchgroup=qvrltDelimiter start=/(/ end=/;/
      \ keepend
      \ contains=qvrltError,qvrltBit,qvrltLineComment,qvrltBlockComment,qvrltLabelName
syn match   qvrltLabelName    /\%((\)\@<=\_[^();]*)/ contained
      \ contains=qvrltLabelClose
syn match   qvrltLabelClose   /)/ contained

hi def link qvrltError        Error
hi def link qvrltBit          Number
hi def link qvrltLineComment  Comment
hi def link qvrltBlockComment Comment
hi def link qvrltTodo         Todo
hi def link qvrltDelimiter    Delimiter
hi def link qvrltExpansion    Identifier
hi def link qvrltPath         String
hi def link qvrltLabelName    Identifier
hi def link qvrltLabelClose   Delimiter

syn sync fromstart

let b:current_syntax = 'qvrlt'

let &cpo = s:cpo_save
unlet s:cpo_save
