#!/usr/bin/env bash
# A run interrupted while it writes removes its partial output and then ends by the same signal, so the
# caller sees what killed it. The source comes from a FIFO that this script holds open, which keeps the
# program blocked in the middle of its run with part of the output already on disk.
set -euo pipefail
qvrlt=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

perl -e 'print "01000001\n" x (1 << 17)' > chunk  # 1 MiB of source, 128 KiB of output

# interrupt SIGNAL FLAGS...: starts qvrlt on the FIFO, feeds it until output reaches the disk, signals it.
interrupt() {
  local signal=$1
  shift
  rm -f src.fifo out.*
  if [[ -n ${KEEP_LINK:-} ]]; then
    echo old > out.target
    ln -s out.target "$KEEP_LINK"
  fi
  mkfifo src.fifo
  # Background jobs of a script start with SIGINT ignored, and a caller may ignore the others: a signal
  # ignored from the start is the caller's choice, so each is reset to what a terminal would give.
  env --default-signal=INT,TERM,HUP "$qvrlt" "$@" src.fifo >stdout 2>&1 &
  local pid=$!
  exec 3>src.fifo  # returns once the program has opened its input, and so created its output
  local out
  out=$(printf '%s\n' "$@" | grep '^out\.')
  [[ -L $out ]] && out=$(readlink "$out")
  for _ in $(seq 64); do
    cat chunk >&3
    [[ -s $out ]] && break
  done
  [[ -s $out ]] || fail "$signal $*: no output on disk before the signal"
  kill -s "$signal" "$pid"
  local status=0
  wait "$pid" 2>/dev/null || status=$?
  exec 3>&-
  local expected=$((128 + $(kill -l "$signal")))
  ((status == expected)) || fail "$signal $*: status $status, expected $expected (killed by $signal)"
  if [[ -n ${KEEP_LINK:-} ]]; then
    [[ -L $KEEP_LINK && -e $out && ! -s $out ]] || fail "$signal $*: link not kept or its file not emptied"
  else
    [[ ! -e $out ]] || fail "$signal $*: partial output $out left behind"
  fi
  [[ $* == *--monitor* || ! -s stdout ]] || fail "$signal $*: printed $(head -c 300 stdout)"
}

for signal in INT TERM HUP; do
  interrupt "$signal" -o out.bin
done
interrupt TERM -r -o out.qvrl
interrupt INT --monitor -o out.bin -i

# Through a link to a file that was there before: the link stays and the file is emptied.
for signal in INT PIPE; do
  KEEP_LINK=out.link interrupt "$signal" -o out.link
done
rm -f out.*

# The output renamed while the run goes on, and another file or a link put under its name: the cleanup
# empties the file it wrote, and leaves what now has the name alone.
for replacement in file link; do
  rm -f src.fifo out.* moved.bin other.txt
  echo other > other.txt
  mkfifo src.fifo
  env --default-signal=TERM "$qvrlt" -o out.bin src.fifo >stdout 2>&1 &
  pid=$!
  exec 3>src.fifo
  for _ in $(seq 64); do
    cat chunk >&3
    [[ -s out.bin ]] && break
  done
  mv out.bin moved.bin
  if [[ $replacement == file ]]; then cp other.txt out.bin; else ln -s other.txt out.bin; fi
  kill -s TERM "$pid"
  status=0
  wait "$pid" 2>/dev/null || status=$?
  exec 3>&-
  ((status == 128 + 15)) || fail "TERM after the output was replaced by a $replacement: status $status"
  [[ $(cat out.bin 2>/dev/null) == other && ($replacement == file || -L out.bin) ]] ||
    fail "TERM after the output was replaced by a $replacement: the $replacement put in its place was removed"
  [[ -e moved.bin && ! -s moved.bin ]] || fail "TERM after the output was renamed: the renamed output was not emptied"
done
rm -f out.* moved.bin

# A second signal right after the first (timeout signals the program, then its whole group) must wait
# until the output is gone; the program still ends by the first.
printf '*z@/dev/zero*' > z.qvrl
for i in $(seq 40); do
  (
    status=0
    env --default-signal=TERM timeout --preserve-status 0.3 "$qvrlt" z.qvrl -o "z$i.bin" > /dev/null || status=$?
    echo "$status" > "z$i.status"
  ) &
done
wait
left=$(find . -name 'z*.bin' | wc -l)
((left == 0)) || fail "double TERM: $left of 40 runs left their output"
statuses=$(cat z*.status | sort -u | tr '\n' ' ')
[[ $statuses == "143 " ]] || fail "double TERM: statuses $statuses, expected 143 (killed by TERM)"

# An output FIFO with no reader: the run waits in opening it, a signal still ends it, and the FIFO stays.
rm -f out.fifo
mkfifo out.fifo
printf '01000001\n' > one.qvrl
env --default-signal=INT "$qvrlt" one.qvrl -o out.fifo >stdout 2>&1 &
pid=$!
sleep 0.2
kill -s INT "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null && sleep 0.1; done
kill -s KILL "$pid" 2>/dev/null || true
status=0
wait "$pid" 2>/dev/null || status=$?
((status == 128 + 2)) || fail "INT while opening an output FIFO: status $status, expected 130"
[[ -p out.fifo ]] || fail "INT while opening an output FIFO: the FIFO is gone"

# A hangup the caller ignores (nohup, trap '') stays ignored: the run goes on and completes.
rm -f src.fifo out.bin
mkfifo src.fifo
sh -c 'trap "" HUP; exec "$0" src.fifo -o out.bin' "$qvrlt" >stdout 2>&1 &
pid=$!
exec 3>src.fifo
cat chunk >&3
kill -s HUP "$pid"
cat chunk >&3
exec 3>&-
status=0
wait "$pid" || status=$?
((status == 0)) || fail "ignored HUP: status $status, expected 0"
[[ $(stat -c %s out.bin 2>/dev/null) == $((2 << 17)) ]] || fail "ignored HUP: output incomplete"

# SIGPIPE: the trace goes to a pipe whose reader has left.
perl -e 'print "01000001\n" x (1 << 16)' > big.qvrl
rm -f out.bin
set +o pipefail
env --default-signal=PIPE "$qvrlt" --monitor big.qvrl -o out.bin | head -c 100 > head.out
status=${PIPESTATUS[0]}
set -o pipefail
((status == 128 + 13)) || fail "PIPE: status $status, expected 141 (killed by SIGPIPE)"
[[ ! -e out.bin ]] || fail "PIPE: partial output out.bin left behind"
[[ $(head -c 31 head.out) == "Opening input and output files." ]] || fail "PIPE: trace did not start as expected"

finish "signals: partial output removed and the signal passed on for INT, TERM, HUP and PIPE, also when sent twice; links kept; a file put in place of the output kept; an output FIFO waiting for a reader can be interrupted; an ignored HUP stays ignored"
