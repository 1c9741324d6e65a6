#!/usr/bin/env bash
# Builds and runs the tests under one sanitizer: address, undefined or thread.
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-thread}"
bash scripts/deps.sh
cmake -S . -B "build-$kind" -DMEVOX_SANITIZE="$kind" -DMEVOX_BENCH=OFF >/dev/null
cmake --build "build-$kind" -j"$(nproc)"
cd "build-$kind"
ctest --output-on-failure -j"$(nproc)"
