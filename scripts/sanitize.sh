#!/usr/bin/env bash
# Builds and runs the tests under one sanitizer: address, undefined, address,undefined (both in
# one build) or thread. Further arguments go to ctest ("-L stress" runs only the stress test).
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-thread}"
shift || true
build="build-${kind//,/-}"
bash scripts/deps.sh
cmake -S . -B "$build" -DMEVOX_SANITIZE="$kind" -DMEVOX_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
