# Sourced by the tests of what ships around the program: the script tests' library, and the checks
# that more than one of them makes.
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

# load_bash_completion SCRIPT: bash's completion framework and SCRIPT loaded,
# in a new work directory holding notes.qvrl, data.bin and the directory sub.
load_bash_completion() {
    local framework=/usr/share/bash-completion/bash_completion
    [[ -r $framework ]] || skip "no $framework (Debian package bash-completion, which tools/install-deps.sh installs)"
    cd "$work"
    mkdir sub
    touch notes.qvrl data.bin
    set +u # the completion framework is not written for nounset
    . "$framework"
    . "$1"
    set -u
}

# complete_with FUNCTION LINE: the COMPREPLY that the bash completion FUNCTION
# gives for the cursor at the end of LINE, sorted, on one line.
complete_with() {
    local function=$1 line=$2
    COMP_LINE=$line COMP_POINT=${#line}
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    set +u
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    set -u
    printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

# complete_in_zsh DIR LINE: the matches a real interactive zsh, its completions
# loaded by compinit from DIR, offers for the cursor at the end of LINE,
# sorted, on one line; each line is completed in a fresh shell.
complete_in_zsh() {
    local out
    out=$(HOME=$work ZDOTDIR=$work zsh -f "$(dirname "${BASH_SOURCE[0]}")/zsh_complete.zsh" "$1" "$2") ||
        die "zsh could not complete '$2': $out"
    sort -u <<<"$out" | sed '/^$/d' | paste -sd' '
}

# check_completions WHAT < CASES: each case line is "LINE|WANT", WANT being the
# matches the caller's complete_line LINE must give; every miss is shown.
check_completions() {
    local line want got misses=0
    while IFS='|' read -r line want; do
        [[ -n $line ]] || continue
        got=$(complete_line "$line")
        if [[ $got != "$want" ]]; then
            echo "'$line': want '$want', got '$got'" >&2
            misses=$((misses + 1))
        fi
    done
    ((misses == 0)) || die "$misses $1 cases wrong"
}

# check_layout ROOT SOURCE_DIR [PREFIX]: ROOT is an installed prefix, such as
# /usr inside an unpacked package, that the install named PREFIX (default
# ROOT); every file qvrlt ships must be there, and nothing outside the places
# it ships to.
check_layout() {
    local root=$1 src=$2 prefix=${3:-$1} f missing=0
    local -a want=(
        bin/qvrlt
        bin/qvrlt-check
        bin/qvrlt-dump
        bin/qvrlt-lsp
        share/man/man1/qvrlt.1.gz
        share/man/man1/qvrlt-check.1.gz
        share/man/man1/qvrlt-dump.1.gz
        share/man/man1/qvrlt-lsp.1.gz
        share/bash-completion/completions/qvrlt
        share/bash-completion/completions/qvrlt-check
        share/bash-completion/completions/qvrlt-dump
        share/zsh/vendor-completions/_qvrlt
        share/zsh/vendor-completions/_qvrlt-check
        share/zsh/vendor-completions/_qvrlt-dump
        share/doc/qvrlt/README.md
        share/doc/qvrlt/copyright
        share/doc/qvrlt/changelog.gz
        share/qvrlt/vim/syntax/qvrlt.vim
        share/qvrlt/vim/ftdetect/qvrlt.vim
        share/qvrlt/vim/compiler/qvrlt.vim
        share/qvrlt/vim/ftplugin/qvrlt.vim
        share/qvrlt/qvrlt.nanorc
        share/cmake/qvrlt/qvrltConfig.cmake
        share/cmake/qvrlt/qvrltConfigVersion.cmake
        share/cmake/qvrlt/qvrltTargets.cmake
        share/cmake/qvrlt/qvrltTranslate.cmake
    )
    for f in "$src"/examples/*.qvrl "$src"/examples/expected/*; do
        want+=("share/doc/qvrlt/${f#"$src"/}")
    done
    for f in "${want[@]}"; do
        if [[ ! -f $root/$f ]]; then
            echo "missing: $root/$f" >&2
            missing=1
        fi
    done
    ((missing == 0)) || die "installed tree under $root is incomplete"
    [[ -x $root/bin/qvrlt ]] || die "$root/bin/qvrlt is not executable"
    [[ -x $root/bin/qvrlt-dump ]] || die "$root/bin/qvrlt-dump is not executable"
    [[ -x $root/bin/qvrlt-lsp ]] || die "$root/bin/qvrlt-lsp is not executable"
    gzip -dc "$root/share/man/man1/qvrlt-dump.1.gz" | cmp -s - "$src/man/qvrlt-dump.1" ||
        die "installed qvrlt-dump manual page is not man/qvrlt-dump.1"
    cmp -s "$src/editor/ftdetect-qvrlt.vim" "$root/share/qvrlt/vim/ftdetect/qvrlt.vim" ||
        die "ftdetect file installed under the wrong source"

    # The manual names the files where this install put them.
    local page
    page=$(gzip -dc "$root/share/man/man1/qvrlt.1.gz") || die "installed manual page is no gzip file"
    [[ $page == "$(sed -e "s|@QVRLT_DATADIR@|$prefix/share|g" -e "s|@QVRLT_DOCDIR@|$prefix/share/doc/qvrlt|g" \
        -e "s|@QVRLT_ZSHDIR@|$prefix/share/zsh/vendor-completions|g" "$src/man/qvrlt.1")" ]] ||
        die "installed manual page is not man/qvrlt.1 with the paths under $prefix"
    for f in share/qvrlt/vim share/qvrlt/qvrlt.nanorc share/bash-completion/completions/qvrlt \
            share/zsh/vendor-completions/_qvrlt share/cmake/qvrlt share/doc/qvrlt/examples; do
        grep -qF -- "$prefix/$f" <<<"$page" || die "installed manual page does not name $prefix/$f"
    done
    gzip -dc "$root/share/doc/qvrlt/changelog.gz" | head -n 1 | grep -q '^qvrlt (1\.0) ' ||
        die "changelog.gz does not start with the entry for 1.0"

    local stray
    stray=$(cd "$root" && find . -type f \
        ! -path ./bin/qvrlt \
        ! -path ./bin/qvrlt-check \
        ! -path ./bin/qvrlt-dump \
        ! -path ./bin/qvrlt-lsp \
        ! -path './share/man/man1/*' \
        ! -path './share/bash-completion/*' \
        ! -path './share/zsh/*' \
        ! -path './share/doc/qvrlt/*' \
        ! -path './share/qvrlt/*' \
        ! -path './share/cmake/qvrlt/*')
    [[ -z $stray ]] || die "unexpected files installed:"$'\n'"$stray"
}

# run_installed BIN SOURCE_DIR EXAMPLES_DIR: the installed binary translates
# an installed example, started from an unrelated directory.
run_installed() {
    local bin=$1 src=$2 examples=$3 out
    out=$(cd "$work" && "$bin" "$examples/hello.qvrl" -o "$work/installed-hello.bin" </dev/null) ||
        die "installed qvrlt failed on the installed hello example: $out"
    cmp "$src/examples/expected/hello.bin" "$work/installed-hello.bin" ||
        die "installed qvrlt produced wrong bytes for hello.qvrl"
    # And its companion dumps them back as a source that translates to them.
    out=$(cd "$work" && "$(dirname "$bin")/qvrlt-dump" installed-hello.bin installed-hello.qvrl &&
        "$bin" installed-hello.qvrl -o installed-again.bin) || die "installed qvrlt-dump failed: $out"
    cmp "$work/installed-hello.bin" "$work/installed-again.bin" ||
        die "installed qvrlt-dump's dump does not translate back to the bytes"
}

# compare_classes SOURCE WANT GOT EDITOR: WANT holds what qvrlt makes of each
# character of SOURCE (classes.pl), GOT what EDITOR's colours say; every line
# that differs is shown with a ^ under each wrong character.
compare_classes() {
    local source=$1 want=$2 got=$3 editor=$4 bad
    bad=$(perl -e '
        my ($s, $w, $g) = map { open(my $f, "<", $_) or die "$_: $!\n"; [map { chomp; $_ } <$f>] } @ARGV;
        for my $i (0 .. $#$s) {
            my ($want, $got) = ($w->[$i] // "", $g->[$i] // "");
            $got .= " " x (length($want) - length($got)) if length $got < length $want;
            next if $want eq $got;
            my $marks = join "", map { substr($want, $_, 1) eq substr($got, $_, 1) ? " " : "^" } 0 .. length($want) - 1;
            printf "line %d:\n  source %s\n  qvrlt  %s\n  editor %s\n         %s\n", $i + 1, $s->[$i], $want, $got, $marks;
        }' "$source" "$want" "$got")
    [[ -z $bad ]] || die "$editor colours differ from what qvrlt does (b bit, c comment, l label, e error):"$'\n'"$bad"
}

# readme_block README WORDS: the first fenced block after the line of README
# that starts with WORDS, so a test runs the commands as the README gives them.
readme_block() {
    local block
    block=$(awk -v words="$2" '
        index($0, words) == 1 { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$1")
    [[ -n $block ]] || die "no block after '$2' in $1"
    printf '%s\n' "$block"
}
