#!/bin/bash
# A manual page formats without a single warning under both groff and
# mandoc, the two formatters man(1) may use.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
page=$1
need groff groff
need mandoc mandoc

out=$(groff -man -ww -z "$page" 2>&1) || die "groff failed on $page: $out"
[[ -z $out ]] || die "groff warnings on $page:"$'\n'"$out"

rc=0
out=$(mandoc -T lint -W all "$page" 2>&1) || rc=$?
[[ $rc -eq 0 && -z $out ]] || die "mandoc lint (status $rc) on $page:"$'\n'"$out"

# The page must also come out as text with its sections: a page that
# lints but lost a section to a stray request would pass the checks above.
# The sections after the page's name, or those of qvrlt(1).
need man man-db
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
sections=("${@:2}")
((${#sections[@]} > 0)) || sections=(NAME SYNOPSIS DESCRIPTION OPTIONS 'INTERACTIVE MENU' MONITORING
    'EXIT STATUS' FILES EXAMPLES 'SEE ALSO')
for section in "${sections[@]}"; do
    grep -qx "$section" <<<"$text" || die "section $section missing from the formatted page"
done
echo "man page lints clean"
