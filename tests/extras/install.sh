#!/bin/bash
# install.sh QVRLT BUILD_DIR SOURCE_DIR: `cmake --install` into a fresh
# prefix puts every shipped file in place, and the installed binary works.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
qvrlt=$1 build=$2 src=$3
need cmake cmake

prefix=$work/prefix
log=$(cmake --install "$build" --prefix "$prefix" 2>&1) || die "cmake --install failed:"$'\n'"$log"
check_layout "$prefix" "$src"
cmp -s "$qvrlt" "$prefix/bin/qvrlt" || die "installed binary is not the one built"
run_installed "$prefix/bin/qvrlt" "$src" "$prefix/share/doc/qvrlt/examples"
echo "install tree complete"
