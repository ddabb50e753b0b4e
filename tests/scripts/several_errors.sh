#!/usr/bin/env bash
# qvrlt-check's errors after the first are qvrlt's errors on copies blanked as the rules say.
# Usage: several_errors.sh QVRLT QVRLT_CHECK
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/common.sh"
need python3 python3
programs_start "$1" "$2"
python3 "$here/several_errors.py" "$1" "$2" || fail "several errors"
finish "several errors per file agree with qvrlt on blanked copies"
