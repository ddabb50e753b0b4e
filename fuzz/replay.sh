#!/usr/bin/env bash
# Runs every fuzzing input through a qvrlt binary (meant for the sanitizer build) in the four ways the
# fuzzer does, and checks more than the fuzzer can: the program ends with a status of its own, writes
# nothing to standard error, leaves no output after an error, translates alike with and without
# --monitor, and reverse translation followed by translation gives the input back.
#
#   fuzz/replay.sh QVRLT [FILE_OR_DIRECTORY...]   (default: fuzz/corpus and fuzz/found)
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/scripts/common.sh"
qvrlt=$1
shift
sources=("$@")
[[ ${#sources[@]} -gt 0 ]] || sources=("$here/corpus" "$here/found")

inputs=()
for source in "${sources[@]}"; do
  if [[ -d $source ]]; then
    while IFS= read -r -d '' f; do inputs+=("$f"); done < <(find "$source" -type f ! -name README.txt -print0 | sort -z)
  elif [[ -e $source ]]; then
    inputs+=("$source")
  fi
done
[[ ${#inputs[@]} -gt 0 ]] || die "no inputs found in ${sources[*]}"

cp "$here/corpus/defs.qvrl" .

# 0 and the low 8 bits of every error code the program has; anything else is a crash or a kill.
own_status=" 0 100 101 102 200 44 45 46 47 48 49 50 51 52 144 145 146 "
fail_input() {
  fail "$input: $*"
}

run() {  # run NAME ARGS...: status in $status, standard output in NAME.out
  local name=$1
  shift
  timeout 20 "$qvrlt" "$@" >"$name.out" 2>"$name.err"
  status=$?
  [[ $own_status == *" $status "* ]] || fail_input "$name: status $status${status/#124/ (timed out)}"
  [[ -s $name.err ]] && fail_input "$name: standard error: $(head -c 2000 "$name.err")"
}

for input in "${inputs[@]}"; do
  rm -f in.qvrl out.bin mon.bin rev.qvrl back.bin
  cp "$input" in.qvrl || { fail_input "cannot be read"; continue; }

  run translate in.qvrl -o out.bin
  plain=$status
  if ((plain != 0)) && [[ -e out.bin ]]; then fail_input "translate: output left after error $plain"; fi

  run monitor --monitor in.qvrl -o mon.bin
  ((status == plain)) || fail_input "monitor: status $status, without --monitor $plain"
  if ((plain == 0)); then
    cmp -s out.bin mon.bin || fail_input "monitor: output differs from the one without --monitor"
  else
    size=$(stat -c %s translate.out)
    tail -c "$size" monitor.out | cmp -s - translate.out || fail_input "monitor: error message differs"
  fi

  run modbytes -8 in.qvrl
  if ((status == 0)); then grep -q 'modbyte result' modbytes.out || fail_input "modbytes: no result printed"; fi

  run reverse -r in.qvrl -o rev.qvrl
  if ((status == 0)); then
    run back rev.qvrl -o back.bin
    cmp -s in.qvrl back.bin || fail_input "reverse: translating the reverse output does not give the input back"
  fi
done

echo "replayed ${#inputs[@]} inputs: $failures failures"
((failures == 0))
