#!/bin/bash
# lsp_command_line.sh QVRLT_LSP SOURCE_DIR: qvrlt-lsp's options are in its manual page and its statuses
# hold as a process: a session over pipes, the end of input, a reader that goes away, a full output.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
lsp=$1 src=$2

help=$("$lsp" --help) || die "qvrlt-lsp --help failed"
mapfile -t flags < <(grep -E '^ +-' <<<"$help" | grep -oE -- '--?[[:alnum:]]+' | sort -u)
((${#flags[@]} >= 4)) || die "found only ${#flags[@]} options in the help:"$'\n'"$help"
for flag in "${flags[@]}"; do
    grep -qF -- "${flag//-/\\-}" "$src/man/qvrlt-lsp.1" || fail "the manual page does not mention $flag"
done
[[ $("$lsp" --version) == "qvrlt-lsp 1.0" ]] || fail "--version says '$("$lsp" --version)'"

# status WANT ARGS...: runs qvrlt-lsp with standard input from $input, keeping its output and errors.
status() {
    local want=$1 rc=0
    shift
    "$lsp" "$@" <"$input" >out 2>err || rc=$?
    ((rc == want)) || fail "qvrlt-lsp $* with $(basename "$input"): status $rc, want $want; said: $(cat err)"
}
message() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
message '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}' >initialize
message '{"jsonrpc":"2.0","id":2,"method":"shutdown"}' >shutdown
message '{"jsonrpc":"2.0","method":"exit"}' >exit
cat initialize shutdown exit >session
cat initialize >unfinished
: >empty

input=session status 0 --stdio
grep -q '"id":2,"jsonrpc":"2.0","result":null' out || fail "no answer to shutdown: $(cat out)"
input=unfinished status 1
input=empty status 1
input=empty status 2 --bogus
grep -qx "qvrlt-lsp: unknown option: --bogus" err || fail "unknown option: $(cat err)"
[[ ! -s out ]] || fail "an unknown option wrote to standard output"
rc=0
"$lsp" --help >/dev/full 2>/dev/null || rc=$?
((rc == 2)) || fail "--help to a full device: status $rc, want 2"

# A client that stops reading: the server neither dies of SIGPIPE nor stops before its input ends.
rc=0
{ cat initialize; sleep 0.2; cat shutdown exit; } | { "$lsp" 2>err || echo $? >rc; } | head -c 0 || true
[[ ! -e rc ]] || fail "with its reader gone, qvrlt-lsp ended with status $(cat rc): $(cat err)"
finish "qvrlt-lsp's options are documented and its statuses hold"
