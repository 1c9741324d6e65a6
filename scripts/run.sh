#!/usr/bin/env bash
# Builds the bundle and the session host in build-run/, then runs a session script (the built-in
# default session when none is given).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build-run -DMEVOX_TESTS=OFF -DMEVOX_BENCH=OFF
exec build-run/host/mevox-host "$@"
