#!/usr/bin/env bash
# The programs forced to a kernel are linked as the shipped one is (the same libraries, position-independent,
# the same relocation and stack protections), so the case table run against them tests what ships.
# Usage: programs_alike.sh SHIPPED FORCED...
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need readelf binutils

# linking PROGRAM: what the linker decided, without addresses or sizes.
linking() {
  readelf -hW "$1" | grep -E '^ *Type:' | tr -s ' '
  readelf -dW "$1" | grep -E '\((NEEDED|FLAGS|FLAGS_1)\)' | sed 's/^ *0x[0-9a-f]* *//' | tr -s ' '
  readelf -lW "$1" | awk '$1 ~ /^(INTERP|GNU_STACK|GNU_RELRO)$/ { print $1, $(NF - 1) }'
}

shipped=$1
shift
linking "$shipped" > shipped.txt
for program in "$@"; do
  linking "$program" > forced.txt
  diff shipped.txt forced.txt > difference.txt ||
    fail "$(basename "$program") is linked unlike $(basename "$shipped"):"$'\n'"$(cat difference.txt)"
done
finish "$# forced programs linked as $(basename "$shipped") is: $(paste -sd' ' shipped.txt)"
