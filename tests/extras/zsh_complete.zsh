#!/usr/bin/zsh -f
# zsh -f zsh_complete.zsh DIR LINE: prints, one per line, the matches that
# the completion functions in DIR offer for the cursor at the end of LINE,
# as an interactive zsh on a pseudo-terminal computes them. Each match is
# printed by a wrapper around compadd, so only what the completion system
# itself would add is seen. The markers are put together when they are
# printed, so the terminal's echo of these commands never holds them.
zmodload zsh/zpty || exit 2
dir=$1 line=$2

zpty shell zsh -f -i
zpty -w shell "PS1=''; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell 'compadd() {
  local -a hits
  builtin compadd -O hits "$@"
  print -rl -- ${hits/#/match${:-:}}
  builtin compadd "$@"
}'
zpty -w shell 'finish() { print -r -- end-of-${:-matches}; exit }'
zpty -w shell 'comppostfuncs=(finish)'
zpty -w -n shell "$line"$'\t'

out= chunk=
integer waited=0
while ((waited < 100)); do
  if zpty -r -t shell chunk; then
    out+=$chunk
    [[ $out == *end-of-matches* ]] && break
  else
    sleep 0.05
    ((waited++))
  fi
done
zpty -d shell
[[ $out == *end-of-matches* ]] || { print -u2 "no completion ended for '$line':"; print -u2 -r -- "$out"; exit 1 }
# The first match may share its line with the echo of the command line.
print -r -- ${(F)${(M)${(f)out//$'\r'/}:#*match:*}##*match:}
