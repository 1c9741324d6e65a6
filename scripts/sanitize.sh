#!/usr/bin/env bash
# Builds and runs the tests under one sanitizer: address, undefined, address,undefined (both in
# one build) or thread (the default when no kind is given). Further arguments go to ctest
# ("-L stress" runs only the stress test). Any other kind is refused before anything is built:
# a misspelt one must not pass as a run without any sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
kinds=(thread address undefined address,undefined)
kind="${1-thread}"
shift || true
known=0
for k in "${kinds[@]}"; do [ "$kind" = "$k" ] && known=1; done
if [ "$known" -eq 0 ]; then
  printf "sanitize.sh: unknown sanitizer kind '%s'; one of: %s\n" "$kind" "${kinds[*]}" >&2
  exit 2
fi
build="build-${kind//,/-}"
bash scripts/deps.sh
cmake -S . -B "$build" -DMEVOX_SANITIZE="$kind" -DMEVOX_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
