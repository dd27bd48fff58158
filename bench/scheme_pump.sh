#!/usr/bin/env bash
# Benchmark (not a test): the longest time the user-interface thread goes
# without a turn of its main loop while a page fetches Ruffle's WebAssembly
# from our scheme in a loop (scheme_pump.cpp), with a query of its own each
# time and at the same address, against the same page fetching nothing, on a
# private desktop (tests/desktop/sandbox.sh).
#
#   bash bench/scheme_pump.sh BUILD_DIR [--workers N] [--seconds S]
#
# BUILD_DIR is a configured build (not unit-only); the benchmark is built in it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
usage="usage: scheme_pump.sh BUILD_DIR [--workers N] [--seconds S]"
build=${1:?$usage}
shift
workers=8 seconds=10
while (($#)); do
  case $1 in
    --workers) workers=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
[[ -f $build/CMakeCache.txt ]] || { echo "$build is no configured build" >&2; exit 2; }
build=$(cd "$build" && pwd)
nice -n 10 cmake --build "$build" -j2 --target telvoro-bench-scheme-pump >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# A short run first, unreported, so that the loops measured start warm.
"$root/tests/desktop/sandbox.sh" -- bash -c "
  '$build/bench/telvoro-bench-scheme-pump' plain 1 1 >/dev/null 2>&1 || true
  for mode in idle query plain; do
    '$build/bench/telvoro-bench-scheme-pump' \$mode $workers $seconds 2>/dev/null
  done" >"$out"
echo "$workers fetch loops for $seconds s, load average $(cut -d' ' -f1 /proc/loadavg) on $(nproc) CPUs"
printf '%-8s %12s %12s %8s %9s %9s %9s\n' mode longest p99 turns answered refused MB
while read -r mode w longest p99 turns answered refused mb; do
  printf '%-8s %10sms %10sms %8s %9s %9s %9s\n' "$mode" "$longest" "$p99" "$turns" "$answered" "$refused" "$mb"
done <"$out"
