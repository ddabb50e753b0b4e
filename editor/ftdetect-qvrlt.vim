" Quorvel sources, the input of qvrlt(1).
" Install as ftdetect/qvrlt.vim in a directory of 'runtimepath'.
autocmd BufNewFile,BufRead *.qvrl setfiletype qvrlt
