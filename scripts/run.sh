#!/usr/bin/env bash
# Builds the bundle and the session host in build-run/, then runs a session script (the built-in
# default session when none is given). A script and --out are taken from the caller's folder;
# with no arguments at all the default session writes mevox-out/ in the tree's top folder.
set -euo pipefail
top="$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)"
# The build says what it does on stderr, so that standard output is the host's alone.
(cd "$top" && bash scripts/build.sh build-run -DMEVOX_TESTS=OFF -DMEVOX_BENCH=OFF) >&2
if [ $# -eq 0 ]; then cd "$top"; fi
exec "$top/build-run/host/mevox-host" "$@"
