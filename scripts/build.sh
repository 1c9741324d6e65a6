#!/usr/bin/env bash
# Configures and builds the tree: build.sh FOLDER [CMAKE OPTIONS]. Each script keeps a folder of
# its own, so one never reconfigures another's build.
set -euo pipefail
cd "$(dirname "$0")/.."
folder="$1"
shift
bash scripts/deps.sh
cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$folder" -j"$(nproc)"
