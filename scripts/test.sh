#!/usr/bin/env bash
# Builds everything in build/ and runs every test: test.sh [CMAKE OPTIONS].
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build -DMEVOX_TESTS=ON -DMEVOX_BENCH=ON "$@"
cd build
ctest --output-on-failure -j"$(nproc)"
