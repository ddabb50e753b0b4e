#!/usr/bin/env bash
# A static estimate of the block loops: bench/mca_block.cpp compiled for x86-64 (AVX2 + pext) and for
# arm64 (NEON), and llvm-mca on the marked regions, as cycles per 64-byte block.
# Needs g++, aarch64-linux-gnu-g++ and llvm-mca-14 (Debian's llvm-14); says which is missing.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$here/../src
mca=$(command -v llvm-mca-14 || command -v llvm-mca) || { echo "bench/mca.sh: needs llvm-mca (apt-get install llvm-14)" >&2; exit 2; }
T=$(mktemp -d) || exit 2
trap 'rm -rf "$T"' EXIT

# estimate NAME COMPILER MCA_ARGS...: one table row per region of the compiled harness.
estimate() {
    local name=$1 cxx=$2 file=$T/${2##*/}; shift 2
    command -v "$cxx" > /dev/null || { echo "| $name | (no $cxx) | |"; return; }
    "$cxx" -std=c++20 -O2 -S -I"$src" "$here/mca_block.cpp" -o "$file.s" || { echo "| $name | (does not compile) | |"; return; }
    # GNU as takes a byte vector's immediate written as 64 bits, as GCC may write it; llvm-mca wants the byte.
    perl -pi -e 's/^(\s*movi\s+v\d+\.(?:8|16)b,\s*)0xf+([0-9a-f]{2})$/${1}0x$2/' "$file.s"
    "$mca" "$@" "$file.s" 2> "$file.err" |
        NAME=$name perl -ne '$r = $1 if /Code Region - (\S+)/; $i{$r} = $1 if /^Iterations:\s+(\d+)/; $c{$r} = $1 if /^Total Cycles:\s+(\d+)/;
                  END { printf "| %s | %.1f | %.1f |\n", $ENV{NAME}, $c{plain} / $i{plain}, $c{commented} / $i{commented} }'
}
echo "llvm-mca: Total Cycles ÷ Iterations for one 64-byte block"
echo
echo "| kernel | digits and line feeds | with a comment |"
echo "| --- | ---: | ---: |"
estimate "avx2_pext (znver3)" g++ -mcpu=znver3
estimate "neon (neoverse-n1)" aarch64-linux-gnu-g++ -mtriple=aarch64 -mcpu=neoverse-n1
