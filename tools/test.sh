#!/usr/bin/env bash
# Builds qvrlt twice, optimised and with the sanitizers, and runs the whole test suite on each build.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --workflow --preset release
cmake --workflow --preset sanitize
