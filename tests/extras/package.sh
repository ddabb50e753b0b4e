#!/bin/bash
# package.sh QVRLT BUILD_DIR SOURCE_DIR: cpack builds a Debian package
# qvrlt 1.0 whose contents install under /usr, with library dependencies
# filled in, that lintian finds no error or warning in, and whose binary
# works once unpacked.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
qvrlt=$1 build=$2 src=$3
need cpack cmake
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need file file
need lintian lintian
[[ -f $build/CPackConfig.cmake ]] || die "$build/CPackConfig.cmake missing: is cmake/Install.cmake included?"

log=$(cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" 2>&1) ||
    die "cpack failed:"$'\n'"$log"
shopt -s nullglob
debs=("$work"/pkg/*.deb)
((${#debs[@]} == 1)) || die "want one .deb, got ${#debs[@]}:"$'\n'"$log"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "qvrlt_1.0_$arch.deb" ]] || die "unexpected package file name $(basename "$deb")"

info=$(dpkg-deb -I "$deb")
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == qvrlt ]] || die "package name is not qvrlt:"$'\n'"$info"
[[ $(field Version) == 1.0 ]] || die "package version is not 1.0:"$'\n'"$info"
[[ $(field Architecture) == "$arch" ]] || die "package architecture is not $arch"
[[ $(field Maintainer) == *'<'*'@'*'>'* ]] || die "maintainer has no address:"$'\n'"$info"
# shlibdeps fills this in from the binary, which links the C++ runtime statically and needs only libc.
depends=$(field Depends)
[[ $depends == *libc6* ]] || die "Depends lacks libc6: '$depends'"
description=$(field Description)
(($(wc -l <<<"$description") > 1)) || die "package has no long description:"$'\n'"$info"

# Informational tags are shown, not failed on.
rc=0
report=$(lintian --allow-root --display-info --fail-on error,warning "$deb" 2>&1) || rc=$?
((rc == 0)) || die "lintian (status $rc) on $(basename "$deb"):"$'\n'"$report"
[[ -z $report ]] || printf 'lintian: %s\n' "$report"

root=$work/root
dpkg-deb -x "$deb" "$root"
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[[ -z $outside ]] || die "package installs outside /usr: $outside"
check_layout "$root/usr" "$src" /usr
for program in qvrlt qvrlt-dump qvrlt-lsp; do
    file -b "$root/usr/bin/$program" | grep -q 'ELF.*, stripped' || die "packaged $program is not stripped"
done
run_installed "$root/usr/bin/qvrlt" "$src" "$root/usr/share/doc/qvrlt/examples"
echo "package $(basename "$deb") complete"
