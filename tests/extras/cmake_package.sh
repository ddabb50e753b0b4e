#!/bin/bash
# cmake_package.sh BUILD_DIR SOURCE_DIR: a project configured against the
# installed tree finds qvrlt with find_package and builds a fixture with
# qvrlt_translate: the fixture holds the source's bytes, a build with
# nothing changed translates nothing, and a change to the label definition
# file the source expands, found by the rule itself, builds it again. With
# Make and Ninja; without Ninja the test reports skipped.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
build=$1 src=$2
need cmake cmake
need make make

prefix=$work/prefix
log=$(cmake --install "$build" --prefix "$prefix" 2>&1) || die "cmake --install failed:"$'\n'"$log"

generators=("Unix Makefiles")
if command -v ninja >/dev/null 2>&1; then
    generators+=(Ninja)
else
    skip_part "Ninja: no ninja (Debian package ninja-build)"
fi
for generator in "${generators[@]}"; do
    project=$work/$generator/project out=$work/$generator/build
    mkdir -p "$project"
    cp "$src"/tests/extras/cmake_consumer/* "$project"
    log=$(cmake -S "$project" -B "$out" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" 2>&1) ||
        die "$generator: configuring against the installed tree failed:"$'\n'"$log"

    # build WANT: a build that translates exactly when WANT is yes.
    build() {
        local want=$1 log
        log=$(cmake --build "$out" 2>&1) || die "$generator: build failed:"$'\n'"$log"
        if [[ $log == *'Translating fixture.bin'* ]]; then
            [[ $want == yes ]] || die "$generator: nothing changed, yet fixture.bin was translated again:"$'\n'"$log"
        else
            [[ $want == no ]] || die "$generator: fixture.bin was not translated:"$'\n'"$log"
        fi
    }
    bytes() { od -An -c "$out/fixture.bin" | tr -s ' ' | sed 's/^ //'; }

    build yes
    [[ $(bytes) == 'A B' ]] || die "$generator: fixture.bin holds '$(bytes)', want 'A B'"
    build no
    # A second's wait, so the change is newer than the fixture also where
    # time stamps are coarse.
    sleep 1
    printf '(letter) 01011010 ;   - Z\n' >"$project/labels.qvrl"
    build yes
    [[ $(bytes) == 'Z B' ]] || die "$generator: after the label file changed, fixture.bin holds '$(bytes)', want 'Z B'"
    build no
    sleep 1
    sed -i 's/^\*half@\* 0010$/*half@* 0011/' "$project/fixture.qvrl"
    build yes
    [[ $(bytes) == 'Z C' ]] || die "$generator: after the source changed, fixture.bin holds '$(bytes)', want 'Z C'"
done
finish "CMake package works with: ${generators[*]}"
