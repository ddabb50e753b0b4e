#!/usr/bin/env bash
# Installs, from Debian's packages, what building qvrlt needs and this machine lacks; with --tests, also
# what the tests need, and with --bench what bench/ runs.
set -euo pipefail

# command-or-file:package
build_needs=(
  "g++:g++"
  "cmake:cmake"
  "make:make"
  "/usr/include/nlohmann/json.hpp:nlohmann-json3-dev"
)
test_needs=(
  "ctest:cmake"
  "/usr/include/gtest/gtest.h:libgtest-dev"
  "/usr/include/gmock/gmock.h:libgmock-dev"
  "git:git"
  "ninja:ninja-build"
  "basenc:coreutils"
  "script:bsdutils"
  "setsid:util-linux"
  "file:file"
  "groff:groff-base"
  "mandoc:mandoc"
  "dpkg-deb:dpkg"
  "dpkg-shlibdeps:dpkg-dev"
  "lintian:lintian"
  "man:man-db"
  "pngcheck:pngcheck"
  "tcpdump:tcpdump"
  "vim:vim"
  "xxd:xxd"
  "python3:python3"
  "nano:nano"
  "tmux:tmux"
  "zsh:zsh"
  "/usr/share/bash-completion/bash_completion:bash-completion"
  "strip:binutils"
  "timeout:coreutils"
  "valgrind:valgrind"
  "clang-format-14:clang-format-14"
  "/usr/bin/time:time"
  "aarch64-linux-gnu-g++:g++-aarch64-linux-gnu"
  "qemu-aarch64:qemu-user"
  "unzip:unzip"
  "nvim:neovim"
  "node:nodejs"
  "npm:npm"
  "/usr/lib/python3/dist-packages/jsonschema/__init__.py:python3-jsonschema"
)

bench_needs=(
  "cc:gcc"
  "perl:perl"
  "xxd:xxd"
  "basenc:coreutils"
  "cmp:diffutils"
  "taskset:util-linux"
  "hyperfine:hyperfine"
  "/usr/bin/time:time"
  "llvm-mca-14:llvm-14"
  "aarch64-linux-gnu-g++:g++-aarch64-linux-gnu"
)

needs=("${build_needs[@]}")
case ${1-} in
  "") ;;
  --tests) needs+=("${test_needs[@]}") ;;
  --bench) needs+=("${bench_needs[@]}") ;;
  *) echo "usage: $0 [--tests | --bench]" >&2; exit 2 ;;
esac

missing=()
for need in "${needs[@]}"; do
  what=${need%%:*}
  package=${need#*:}
  if [[ $what == /* ]]; then
    [[ -e $what ]] && continue
  else
    command -v "$what" >/dev/null 2>&1 && continue
  fi
  # A Node.js from elsewhere brings its own npm; Debian's would bring Debian's Node.js beside it.
  if [[ $package == npm ]] && command -v node >/dev/null 2>&1 && ! dpkg -S "$(command -v node)" >/dev/null 2>&1; then
    continue
  fi
  [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "Not root and no sudo: install these packages by hand: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
