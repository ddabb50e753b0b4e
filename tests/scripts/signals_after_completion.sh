#!/usr/bin/env bash
# Once the output is complete, a signal can no longer turn the run into a failure: on the command line
# SIGINT, SIGTERM and SIGHUP wait until the exit. The program is held there by a full pipe on its
# standard output, which its last write waits on. The menu takes the signals back at its next prompt.
set -euo pipefail
qvrlt=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

printf '01000001\n' > a.qvrl

# blocked_in PID FUNCTION: waits until the process sleeps in a kernel function of that name (or ending so), for up to ten seconds.
blocked_in() {
  for _ in $(seq 200); do
    [[ $(cat "/proc/$1/wchan" 2>/dev/null) == *"$2" ]] && return 0
    sleep 0.05
  done
  return 1
}

for args in "a.qvrl -o out.bin" "-r a.qvrl -o out.qvrl"; do
  rm -f out.* so.fifo
  mkfifo so.fifo
  exec 3<> so.fifo                   # both ends, so the pipe outlives every reader and writer
  head -c 65536 /dev/zero >&3        # full: the program's flush at exit waits
  # shellcheck disable=SC2086
  env --default-signal=INT,TERM,HUP "$qvrlt" --monitor $args > so.fifo &
  pid=$!
  if ! blocked_in "$pid" pipe_write; then
    fail "$args: not waiting on its standard output ($(cat "/proc/$pid/wchan" 2>/dev/null))"
    kill -KILL "$pid"
  fi
  kill -TERM "$pid" 2>/dev/null || true
  kill -INT "$pid" 2>/dev/null || true
  kill -HUP "$pid" 2>/dev/null || true
  sleep 0.2
  head -c 65536 <&3 > /dev/null      # takes the filler out: the program's write goes through
  status=0
  wait "$pid" || status=$?
  exec 3>&-
  ((status == 0)) || fail "$args: status $status after signals that came once the output was complete"
  out=${args##* }
  [[ -s $out ]] || fail "$args: output $out not left whole"
done

# The menu takes the signals back before it waits again: Ctrl-C at "Press ENTER" ends it.
mkfifo keys.fifo
env --default-signal=INT "$qvrlt" --interface < keys.fifo > menu.out &
pid=$!
exec 4> keys.fifo
printf '1\na.qvrl\nm.bin\n' >&4
for _ in $(seq 200); do
  grep -q 'Press ENTER to continue' menu.out && break
  sleep 0.05
done
blocked_in "$pid" pipe_read || fail "menu: not waiting at its prompt"
kill -INT "$pid"
status=0
wait "$pid" || status=$?
exec 4>&-
((status == 130)) || fail "menu: status $status after SIGINT at the prompt, expected 130 (killed by SIGINT)"
[[ $(cat m.bin) == A ]] || fail "menu: the completed run's output is gone"

finish "signals after completion: a complete output goes with status 0; the menu takes them back"
