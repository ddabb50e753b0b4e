#!/usr/bin/env bash
# Messages that cannot be written make the run fail instead of passing for a success.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
qvrlt=$1
printf '01000001\n' > a.qvrl
expected='Unsuccessful execution of the process: "flush_stdout()".	(Error Code: 400)'
for args in "-h" "-v" "-8 a.qvrl" "--monitor a.qvrl -o out.bin"; do
  status=0
  # shellcheck disable=SC2086
  "$qvrlt" $args > /dev/full 2> err || status=$?
  [[ $status == 144 ]] || { echo "qvrlt $args > /dev/full: status $status, expected 144"; exit 1; }
  [[ $(cat err) == "$expected" ]] || { echo "qvrlt $args > /dev/full: said '$(cat err)'"; exit 1; }
done
# The translation itself was complete; only its trace was lost.
[[ $(cat out.bin) == A ]] || { echo "output of the traced run is not complete"; exit 1; }
# Nothing to say, nothing lost: a quiet translation to a full standard output succeeds.
"$qvrlt" a.qvrl -o quiet.bin > /dev/full
echo "stdout failures: reported with status 144"
