#!/usr/bin/env bash
# The source tree's layers depend one way: what each folder may include, and that the layers below the
# units neither end the program nor touch the run state. Also every file's purpose line and size.
set -uo pipefail
src=$(realpath "$1")
source "$(dirname "$0")/common.sh"

# What a file in each place may include with quotes, besides the files of its own folder named alone; the units
# in src/ itself may include everything.
allowed() {
  case $1 in
    io/*) echo 'io/' ;;
    kernels/*) echo 'kernels/ notation.h' ;;
    labels/*) echo 'io/ kernels/ labels/ notation.h qvrlt.h' ;;
    dump/translation.cpp) echo 'io/ kernels/ dump/ qvrlt.h' ;;
    dump/*) echo 'io/ kernels/ dump/' ;;
    rounds/*) echo 'io/ kernels/ labels/ rounds/ notation.h qvrlt.h' ;;
    check/*) echo 'io/ kernels/ labels/ rounds/ check/ notation.h qvrlt.h' ;;
    lsp/*) echo 'io/ kernels/ labels/ rounds/ lsp/ notation.h qvrlt.h' ;;
    notation.h) echo '' ;;
    *) echo '*' ;;
  esac
}

# The code of a file without its comments, quoted texts, members (a place's .line is no run state) and
# declarations of a std:: type with no value or a number (a member `std::int32_t line = 0` neither), where a name could appear without being
# used.
code_of() {
  sed -e 's://.*$::' -e 's/"\([^"\\]\|\\.\)*"/""/g' -e 's/\(\.\|->\)[A-Za-z_][A-Za-z_0-9]*//g' \
      -e 's/^[[:space:]]*std::[A-Za-z_0-9:]* \+[a-z_][a-z_0-9]*\( = [-0-9{}]*\)\?;//' "$1"
}

mapfile -t run_state < <(sed -n 's/^extern .*[ *&]\([a-z_][a-z_0-9]*\);.*/\1/p' "$src/qvrlt.h")
((${#run_state[@]} >= 10)) || fail "found only ${#run_state[@]} run-state variables in qvrlt.h: ${run_state[*]}"

# The operations of qvrlt.h that end the program, directly or on a read error.
ending_the_program=(throw_error fail_running_step exit_program read_char refill_input skip_until)

cd "$src"
for file in $(find . -name '*.h' -o -name '*.cpp' | sed 's:^\./::' | sort); do
  rules=$(allowed "$file")
  while read -r included; do
    [[ $rules == '*' ]] && break
    [[ $included != */* && $file == */* && -e $(dirname "$file")/$included ]] && continue
    ok=false
    for prefix in $rules; do [[ $included == "$prefix"* ]] && ok=true; done
    $ok || fail "$file includes \"$included\", which its layer may not (allowed: ${rules:-nothing})"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  case $file in
    # qvrlt-dump -r's translation runs the translator in a child of its own, and so sets its run state.
    dump/translation.cpp) ;;
    io/* | kernels/* | labels/* | rounds/* | dump/*)
      code=$(code_of "$file")
      for name in "${ending_the_program[@]}"; do
        grep -qw -- "$name" <<< "$code" && fail "$file calls $name, which can end the program: its layer reports failures to its caller"
      done
      for name in "${run_state[@]}"; do
        grep -qw -- "$name" <<< "$code" && fail "$file uses the run-state variable $name"
      done
      ;;
  esac
  [[ $(head -1 "$file") == '// '* ]] || fail "$file does not start with a line saying what it holds"
  lines=$(wc -l < "$file")
  ((lines <= 400)) || fail "$file has $lines lines, more than 400"
done
finish "every file of src/ keeps to its layer"
