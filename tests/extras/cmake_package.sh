#!/bin/bash
# cmake_package.sh BUILD_DIR SOURCE_DIR: a project configured against the
# installed tree finds qvrlt with find_package and builds two fixtures with
# qvrlt_translate, one that expands labels and one that expands nothing. With
# Make and with Ninja (without Ninja the test reports skipped): each fixture
# holds its source's bytes; a build with nothing changed translates nothing;
# a change to the label definition file the source expands, found by the rule
# itself, or to the source builds it again; and a build killed while qvrlt
# runs leaves no fixture that the next build takes as up to date; a label
# file renamed rebuilds, and label paths with "$", "#" or ":" work where
# CMake's depfile transform carries them.
set -euo pipefail
. "$(dirname "$0")/shipped.sh"
build=$1 src=$2
need cmake cmake
need make make
need setsid util-linux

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

    # build FIXTURES: a build that translates exactly the fixtures named.
    build() {
        local want=$1 log got
        log=$(cmake --build "$out" 2>&1) || die "$generator: build failed:"$'\n'"$log"
        got=$(grep -o 'Translating [a-z]*\.bin' <<<"$log" | sed 's/Translating //' | sort | paste -sd' ') || true
        [[ $got == "$want" ]] ||
            die "$generator: want translated '$want', got '$got':"$'\n'"$log"$'\n'"$(ninja_explain)"
    }
    # Why Ninja would build again, for a failure's message.
    ninja_explain() { [[ $generator != Ninja ]] || ninja -C "$out" -n -d explain 2>&1 | head -n 20; }
    bytes() { od -An -c "$out/$1" | tr -s ' ' | sed 's/^ //'; }

    build 'fixture.bin plain.bin'
    [[ $(bytes fixture.bin) == 'A B' ]] || die "$generator: fixture.bin holds '$(bytes fixture.bin)', want 'A B'"
    [[ $(bytes plain.bin) == 'P' ]] || die "$generator: plain.bin holds '$(bytes plain.bin)', want 'P'"
    build ''
    # A second's wait, so the change is newer than the fixture also where
    # time stamps are coarse.
    sleep 1
    printf '(letter) 01011010 ;   - Z\n' >"$project/labels.qvrl"
    build fixture.bin
    [[ $(bytes fixture.bin) == 'Z B' ]] ||
        die "$generator: after the label file changed, fixture.bin holds '$(bytes fixture.bin)', want 'Z B'"
    build ''
    sleep 1
    sed -i 's/^\*half@\* 0010$/*half@* 0011/' "$project/fixture.qvrl"
    build fixture.bin
    [[ $(bytes fixture.bin) == 'Z C' ]] ||
        die "$generator: after the source changed, fixture.bin holds '$(bytes fixture.bin)', want 'Z C'"
    build ''

    # The label file becomes a FIFO: qvrlt-check reads it first, served by
    # this script, then qvrlt waits there in its run, its partial output made;
    # the whole build is then killed, as by a power loss. The build runs in a session of its own, so one kill of its
    # process group reaches qvrlt too. The label file that comes back is
    # older than anything the killed run wrote, as after a reboot with
    # nothing changed: only the fixture's age can make the build run again.
    sleep 1
    printf '(letter) 01011001 ;   - Y\n' >"$work/labels.qvrl"
    rm "$project/labels.qvrl"
    mkfifo "$project/labels.qvrl"
    setsid cmake --build "$out" >"$work/killed.log" 2>&1 &
    builder=$!
    # The writer stays open until the kill, so qvrlt, opening the FIFO after
    # qvrlt-check has read it, waits for more instead of meeting its end.
    timeout 60 bash -c 'exec 3>"$1"; cat "$3" >&3
        until [[ -e $4 ]]; do sleep 0.05; done; kill -KILL -- "-$2"' \
        _ "$project/labels.qvrl" "$builder" "$work/labels.qvrl" "$out/fixture.bin.partial" ||
        die "$generator: the build never opened the label file:"$'\n'"$(cat "$work/killed.log")"
    wait "$builder" 2>/dev/null || true
    mv "$work/labels.qvrl" "$project/labels.qvrl"
    build fixture.bin
    [[ $(bytes fixture.bin) == 'Y C' ]] ||
        die "$generator: after a killed build, fixture.bin holds '$(bytes fixture.bin)', want 'Y C'"
    build ''

    # Label paths in Make's escapes. CMake 3.25 carries "$" and "#" through
    # Make's depfiles but not ":", and ":" through Ninja's but not "$" and
    # "#", which Ninja then takes as changed on every build (README, CMake).
    odd='odd$dir#x'
    [[ $generator != Ninja ]] || odd='odd:dir'
    mkdir "$project/$odd"
    printf '(o) 01001111;\n' >"$project/$odd/defs.qvrl"
    printf '*o@%s/defs.qvrl*\n' "$odd" >"$project/odd.qvrl"
    printf '%s\n' 'qvrlt_translate(OUTPUT odd.bin SOURCE odd.qvrl)' \
        'add_custom_target(odd ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/odd.bin)' >>"$project/CMakeLists.txt"
    build odd.bin
    build ''
    sleep 1
    printf '(o) 01010000;\n' >"$project/$odd/defs.qvrl"
    build odd.bin
    [[ $(bytes odd.bin) == 'P' ]] || die "$generator: after $odd/defs.qvrl changed, odd.bin holds '$(bytes odd.bin)'"

    # A label file renamed, the source changed to match: the old name's rule
    # does not stop the build.
    sleep 1
    mv "$project/labels.qvrl" "$project/letters.qvrl"
    sed -i 's/labels\.qvrl/letters.qvrl/' "$project/fixture.qvrl"
    build fixture.bin
    [[ $(bytes fixture.bin) == 'Y C' ]] ||
        die "$generator: after the rename, fixture.bin holds '$(bytes fixture.bin)', want 'Y C'"
    # CMake 3.25's Makefile generator keeps the old name among its own
    # dependencies, and translates again on every build from then on (README).
    [[ $generator != Ninja ]] || build ''
done
finish "CMake package works with: ${generators[*]}"
