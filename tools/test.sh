#!/usr/bin/env bash
# Installs what the tests need and the machine lacks, builds qvrlt twice, optimised and with the
# sanitizers, and runs the whole test suite on each build.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --tests
cmake --workflow --preset release
cmake --workflow --preset sanitize
