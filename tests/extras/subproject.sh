#!/bin/bash
# subproject.sh SOURCE_DIR: a parent project that adds qvrlt with add_subdirectory
# gets the program in qvrlt's own build directory inside the parent's tree, and
# working; qvrlt's options reach qvrlt's targets only, and its tests stay out.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
src=$1
need cmake cmake
need make make

build=$work/build
log=$(cmake -S "$src/tests/extras/subproject" -B "$build" -DQVRLT_CHECKOUT="$src" \
    -DCMAKE_BUILD_TYPE=Release 2>&1) || die "configuring the parent project failed:"$'\n'"$log"
log=$(cmake --build "$build" --parallel 4 2>&1) || die "building the parent project failed:"$'\n'"$log"

program=$build/third_party/qvrlt/qvrlt
[[ -x $program ]] || die "no program at $program:"$'\n'"$(find "$build" -name qvrlt -type f)"
[[ ! -e $build/qvrlt ]] || die "the program was also written to the parent's build directory"
"$program" "$src/examples/hello.qvrl" -o hello.bin > /dev/null || die "the subproject's qvrlt failed"
cmp -s hello.bin "$src/examples/expected/hello.bin" || die "the subproject's qvrlt made wrong bytes"
[[ ! -e $build/third_party/qvrlt/tests ]] || die "a subproject built qvrlt's tests"

# command_of FILE: the compile command of FILE in the parent's compile_commands.json, where CMake
# writes each command on the line before its file.
command_of() {
    grep -B1 -F "\"file\": \"$1\"" "$build/compile_commands.json" | grep -F '"command"' ||
        die "no compile command for $1 in $build/compile_commands.json"
}
parent=$(command_of "$src/tests/extras/subproject/parent.cpp")
qvrlt=$(command_of "$src/src/main.cpp")
for option in -Wpedantic -falign-loops=64; do
    [[ $qvrlt == *" $option "* ]] || die "qvrlt's main.cpp is compiled without $option: $qvrlt"
    [[ $parent != *" $option "* ]] || die "the parent's own program is compiled with $option: $parent"
done
echo "qvrlt builds as a subproject, into its own directory and with options of its own"
