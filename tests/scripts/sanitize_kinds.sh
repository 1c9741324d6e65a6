#!/usr/bin/env bash
# sanitize.sh refuses a kind it does not know before it configures or builds anything: a typo
# must not pass as a run without any sanitizer. sanitize_kinds.sh SOURCE_DIR
set -uo pipefail
script="$1/scripts/sanitize.sh"
failures=0
for kind in bogus "" adress address,adress undefined,address "address undefined" -L; do
  err="$(bash "$script" "$kind" 2>&1 >/dev/null)"
  status=$?
  expected="sanitize.sh: unknown sanitizer kind '$kind'; one of: thread address undefined address,undefined"
  if [ "$status" -ne 2 ] || [ "$err" != "$expected" ]; then
    echo "kind '$kind': exit $status, stderr: $err" >&2
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
