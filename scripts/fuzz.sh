#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a bounded time
# (FUZZ_SECONDS, 45 by default) from its seeds in fuzz/corpus/TARGET. New inputs go to a
# scratch folder that is removed afterwards; the seeds in the tree are only read. Fails on the
# first fault a target finds, leaving its input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-45}"
bash scripts/deps.sh
for p in clang libclang-rt-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "Missing package $p. Run as root: apt-get install -y clang libclang-rt-dev" >&2
      exit 1
    fi
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-dev
  fi
done
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMEVOX_FUZZ=ON -DMEVOX_TESTS=OFF -DMEVOX_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target mevox_fuzz_all
scratch="$(mktemp -d "${TMPDIR:-/tmp}/mevox-fuzz-corpus-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
for target in chunk typed_number script session_file; do
  mkdir -p "$scratch/$target"
  log="$scratch/$target.log"
  status=0
  ( cd build-fuzz && "./fuzz/mevox_fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
      -max_len=65536 -artifact_prefix="$PWD/fuzz-$target-" "$scratch/$target" \
      "../fuzz/corpus/$target" ) >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  echo "fuzz $target: ${runs:-?} executions in ${seconds} s"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz $target found a fault (exit $status)" >&2
    exit 1
  fi
done
