#!/usr/bin/env bash
# Benchmark (not a test): how long a second start of telvoro takes to hand its
# address to the first and end, against `telvoro --version` (the same program
# started and ended without a display or a bus), in the same run, on a private
# desktop (tests/desktop/sandbox.sh) with its own session bus and every
# address served from loopback.
#
#   bash bench/handover.sh BUILD_DIR [--quick] [--runs N]
#
# BUILD_DIR is a build configured with cmake/loopback.cmake (not unit-only).
# Reports the median of N (5; --quick: 1) second starts, each after the one
# before has played, the time until the first instance asked for the handed
# page's player, and the ratio to the reference. Fails when a second start
# does not end with 0 or its address is not played.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:?usage: handover.sh BUILD_DIR [--quick] [--runs N]}" && pwd)
shift
runs=5
while (($#)); do
  case $1 in
    --quick) runs=1; shift ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

[[ -f $build/CMakeCache.txt ]] || { echo "$build is no configured build" >&2; exit 2; }
config=$build/generated/telvoro/config.h
grep -q '"127.0.0.1:47801"' "$config" || { echo "$build is no loopback build (cmake -C cmake/loopback.cmake)" >&2; exit 2; }
grep -q '^TELVORO_UNIT_ONLY:BOOL=ON' "$build/CMakeCache.txt" && { echo "$build is a unit-only build" >&2; exit 2; }
cmake --build "$build" -j2 --target telvoro >/dev/null
video_id=$(sed -n 's/.*kTutorialVideoId = "\(.*\)";/\1/p' "$config")
out=$build/bench-handover
mkdir -p "$out"

exec "$root/tests/desktop/sandbox.sh" --online -- python3 "$here/handover.py" \
  --telvoro "$build/shell/app/telvoro" --tutorial-id "$video_id" --runs "$runs" --log "$out/telvoro.log"
