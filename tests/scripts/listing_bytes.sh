#!/usr/bin/env bash
# The bytes of qvrlt-check's listing, in order, are exactly what qvrlt writes, for the examples, the fuzzing
# corpus and random sources with expansions, comments and bytes across lines; a source qvrlt refuses gets
# no listing. Piped on standard input, a source that needs no second read is listed alike.
#
#   listing_bytes.sh QVRLT QVRLT-CHECK SOURCE_DIRECTORY... [-- SEEDS]
set -uo pipefail
qvrlt=$1
check=$2
shift 2
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

directories=()
while (($# > 0)) && [[ $1 != -- ]]; do
  directories+=("$1")
  shift
done
seeds=${2:-40}

# The hex of every row that starts with an offset, as bytes.
listed_bytes() {
  local hex
  hex=$(sed -nE 's/^[0-9a-f]{8,}  (([0-9a-f]{2} )*[0-9a-f]{2}).*/\1/p' "$1" | tr -d ' \n')
  printf "$(sed 's/../\\x&/g' <<<"$hex")"
}

listed=0
piped=0
compare() {  # compare SOURCE, in the current directory, which holds its definition files
  local source=$1
  "$qvrlt" "$source" -o translated.bin >qvrlt.out 2>&1
  local translated=$?
  "$check" --listing "$source" >listing.txt 2>check.err
  local checked=$?
  if ((translated != 0)); then
    ((checked == 1)) || fail "$source: qvrlt refuses it, qvrlt-check --listing ended with $checked"
    [[ -s listing.txt ]] && fail "$source: listed although qvrlt refuses it"
    return
  fi
  ((checked == 0)) || fail "$source: qvrlt-check --listing ended with $checked: $(cat check.err)"
  listed_bytes listing.txt >listed.bin
  cmp -s listed.bin translated.bin || fail "$source: the listing's bytes are not the translation"
  listed=$((listed + 1))
  # Standard input cannot be read again for the source's own definitions: those are refused.
  if cat "$source" | "$check" --listing - >piped.txt 2>/dev/null; then
    cmp -s piped.txt listing.txt || fail "$source: piped, the listing differs"
    piped=$((piped + 1))
  fi
}

for directory in "${directories[@]}"; do
  mkdir -p "$work/copy" && rm -rf "$work/copy"/* && cp -R "$directory"/. "$work/copy"
  cd "$work/copy" || die "no copy of $directory"
  for source in *.qvrl; do compare "$source"; done
  cd "$work" || die "no work directory"
done

# Random sources: bits with blanks and line feeds, line and block comments, definitions here and in a
# file of their own, expansions whose names hold line feeds.
mkdir -p "$work/random" && cd "$work/random" || die "no random directory"
for ((seed = 1; seed <= seeds; ++seed)); do
  perl -e '
    srand($ARGV[0]);
    sub pick { $_[int rand @_] }
    sub bits { join "", map { pick("0", "1", "0 ", "1\n", "01\t") } 1 .. int rand 24 }
    my @names = ("a", "b\nc", "d e");
    my ($source, $defs) = ("", "");
    for my $name (@names) {
      $defs .= "($name)" . bits() . pick("", "- c\n", "#x\n#") . bits() . ";\n";
      $source .= "($name)" . bits() . ";\n" if rand() < 0.5;
    }
    for (1 .. 5 + int rand 30) {
      $source .= pick(bits(), bits(), "- note\n", "#\n block\n#", "\n",
                      "*" . pick(@names) . "\@d.qvrl*", "*" . pick(@names) . "\@ d.qvrl *");
    }
    open my $s, ">", "s.qvrl" or die; print $s $source;
    open my $d, ">", "d.qvrl" or die; print $d $defs;
  ' "$seed"
  compare s.qvrl
done

((listed > 0)) || fail "no source was listed"
((piped > 0)) || fail "no piped source was listed"
echo "$listed sources listed, $piped of them piped as well"
verdict
