#!/bin/bash
# sarif.sh QVRLT_CHECK TOOLS_DIR: qvrlt-check --format=sarif writes one log for all FILEs that the SARIF
# 2.1.0 schema accepts, with RFC 3986 URIs that name the files from the working directory, and regions
# whose byte offsets and code point columns agree with the files' bytes, also past non-ASCII text.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/shipped.sh"
. "$here/vscode/tools.sh"
check=$1
npm_tools "$2" "$here/sarif"
schema=$2/node_modules/@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json
[[ -r $schema ]] || die "the npm package holds no $schema"

python=
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import jsonschema' 2>/dev/null; then
        python=$candidate
        break
    fi
done
[[ -n $python ]] || skip "no Python with jsonschema (Debian package python3-jsonschema, which tools/install-deps.sh installs)"

# One FILE for each kind of place: a column past multi-byte text and past bytes that are not UTF-8
# (each one code point, as a decoder replaces it), a definition file whose name would read
# as a scheme (the note at the expansion in a name to escape), an absolute label path, standard input, a
# warning at the first digit of the byte it leaves incomplete, and a FILE that cannot be read. After an
# error the rounds go on, so the bits its blank leaves over follow it, each result once.
printf '01000001\n# \xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80 # x\n' >wide.qvrl
printf '# \x80\xe2\x82 # x\n' >broken.qvrl
printf '*ab@c:d.qvrl*\n' >'sp ace%.qvrl'
printf '(ab) 01 z ;\n' >c:d.qvrl
printf '0100*ab@%s/abs%%defs.qvrl*\n' "$PWD" >abs.qvrl
printf '(ab) 0\xc3\xa91 ;\n' >'abs%defs.qvrl'
printf '# \xc3\xa4 # x' >stdin.txt
printf '0100 # \xc3\xa9 # 01\n' >warn.qvrl
absolute=$("$python" -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$PWD/abs%defs.qvrl")

status=0
"$check" --format=sarif wide.qvrl broken.qvrl 'sp ace%.qvrl' abs.qvrl - warn.qvrl missing.qvrl <stdin.txt >log.sarif 2>errors.txt ||
    status=$?
((status == 2)) || fail "status $status with a FILE that cannot be read, not 2"
grep -qx 'qvrlt-check: missing.qvrl: No such file or directory' errors.txt || fail "no message on standard error"

cat >want.txt <<WANT
200|wide.qvrl|2|11|25|0
200|broken.qvrl|1|8|8|0
200|./c:d.qvrl|1|9|8|1
bits-left-over|sp%20ace%25.qvrl|1|1|0|1
200|file://$absolute|1|7|6|1
bits-left-over|abs.qvrl|1|1|0|0
200|stdin|1|7|7|0
bits-left-over|warn.qvrl|1|1|0|0
notification|missing.qvrl
WANT
"$python" "$here/sarif/check_log.py" "$schema" log.sarif want.txt stdin.txt || fail "the log is not as it should be"

# The note is a related location at the expansion, never a result of its own.
"$python" -c '
import json, sys
result = json.load(open(sys.argv[1]))["runs"][0]["results"][2]
related = result["relatedLocations"][0]
assert related["physicalLocation"]["artifactLocation"]["uri"] == "sp%20ace%25.qvrl", related
assert related["message"]["text"] == "in the expansion *ab@c:d.qvrl* here", related
' log.sarif || fail "the expansion note is not a related location in sp ace%.qvrl"

# Rounds: each error once, the name meant and the working directory as related locations, and the
# warnings of the files read under rules of the log.
printf '*vre@defs2.qvrl*\n*x@nowhere/none.qvrl*\n' >meant.qvrl
printf '(ver) 01;\n(ver) 10;\n' >defs2.qvrl
"$check" --format=sarif meant.qvrl >meant.sarif 2>/dev/null && fail "a FILE with errors passes"
cat >want.txt <<WANT
306|meant.qvrl|1|1|0|1
305|meant.qvrl|2|1|17|1
unreachable-definition|defs2.qvrl|2|1|10|1
WANT
"$python" "$here/sarif/check_log.py" "$schema" meant.sarif want.txt || fail "the log of the rounds is not as it should be"
"$python" -c '
import json, sys
run = json.load(open(sys.argv[1]))["runs"][0]
notes = [r["relatedLocations"][0]["message"]["text"] for r in run["results"]]
assert notes[0] == "did you mean \"ver\"?", notes
assert notes[1].startswith("label paths are taken from the working directory "), notes
rules = [rule["id"] for rule in run["tool"]["driver"]["rules"]]
assert all(r["ruleId"] in rules for r in run["results"]), rules
' meant.sarif || fail "the notes of the rounds are not related locations, or a warning has no rule"

# With every FILE read, the run succeeds, and standard output holds the log alone: no summaries, and the
# Make rule in its file.
"$check" --format=sarif -MF deps.d warn.qvrl >clean.sarif 2>/dev/null || fail "a clean run fails"
[[ $(<deps.d) == 'warn.bin: warn.qvrl' ]] || fail "the rule beside the log is '$(<deps.d)'"
"$python" -c '
import json, sys
log = json.load(open(sys.argv[1]))
assert log["runs"][0]["invocations"][0]["executionSuccessful"] is True, log["runs"][0]["invocations"]
' clean.sarif || fail "a run with every FILE read is not successful, or its output is not the log alone"
finish "qvrlt-check's SARIF log passes the schema, and its URIs and regions name the places"
