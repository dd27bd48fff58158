#!/usr/bin/env bash
# Runs every benchmark once in its quick mode, so that a benchmark that no
# longer runs shows as a failure of the test command instead of rotting.
#
#   bash bench/all.sh BUILD_DIR [--quick]
#
# BUILD_DIR is a build configured with cmake/loopback.cmake, everything built.
# Without --quick each benchmark runs in full (minutes each).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: all.sh BUILD_DIR [--quick]}
shift
failed=()
for bench in "$here"/*.sh; do
  name=$(basename "$bench" .sh)
  [[ $name == all ]] && continue
  echo "== bench/$name.sh $*"
  start=$SECONDS
  if bash "$bench" "$build" "$@"; then
    echo "== bench/$name.sh: ran in $((SECONDS - start)) s"
  else
    echo "== bench/$name.sh: FAILED (exit $?)" >&2
    failed+=("$name")
  fi
done
if ((${#failed[@]})); then
  echo "benchmarks that failed: ${failed[*]}" >&2
  exit 1
fi
