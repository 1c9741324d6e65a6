#!/usr/bin/env bash
# scripts/run.sh's standard output is the host's alone: the build's lines go to stderr, so
# `run.sh SCRIPT > out.tsv` holds only what the host printed. Run on a copy of run.sh beside a
# stand-in build and host, so nothing is built. run_script_output.sh SOURCE_DIR
set -uo pipefail
tree="$(mktemp -d "${TMPDIR:-/tmp}/mevox_run_XXXXXX")"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/build-run/host" "$tree/caller"
cp "$1/scripts/run.sh" "$tree/scripts/run.sh"
printf '#!/usr/bin/env bash\necho "-- Configuring done"\necho "[100%%] Built target mevox-host"\n' \
  >"$tree/scripts/build.sh"
printf '#!/bin/sh\necho "host $* in $(pwd)"\n' >"$tree/build-run/host/mevox-host"
chmod +x "$tree/build-run/host/mevox-host"
failures=0
check() {  # ARGS... then the expected standard output in $expected
  local out err
  out="$(cd "$tree/caller" && bash "$tree/scripts/run.sh" "$@" 2>"$tree/err")"
  err="$(cat "$tree/err")"
  if [ "$out" != "$expected" ] || [ "$err" != $'-- Configuring done\n[100%] Built target mevox-host' ]; then
    echo "run.sh $*: stdout '$out' (expected '$expected'), stderr '$err'" >&2
    failures=$((failures + 1))
  fi
}
expected="host --version in $tree/caller"
check --version
# With no arguments at all it runs from the tree's top.
expected="host  in $tree"
check
exit $((failures > 0))
