#!/usr/bin/env bash
# Benchmark (not a test): the longest time the user-interface thread goes
# without a turn of its main loop while a page fetches Ruffle's WebAssembly
# from our scheme in a loop (scheme_pump.cpp), with a query of its own each
# time and at the same address, against the same page fetching nothing, on a
# private desktop (tests/desktop/sandbox.sh).
#
#   bash bench/scheme_pump.sh BUILD_DIR [--quick] [--workers N] [--seconds S]
#
# BUILD_DIR is a configured build (not unit-only); the benchmark is built in it.
# Each figure is also given against the idle page's. --quick measures 3 s
# each. Exits 1 when a fetch with a query was answered (the scheme must refuse
# them all), not on slow figures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
usage="usage: scheme_pump.sh BUILD_DIR [--quick] [--workers N] [--seconds S]"
build=${1:?$usage}
shift
workers=8 seconds=15
while (($#)); do
  case $1 in
    --quick) seconds=3; shift ;;
    --workers) workers=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
[[ -f $build/CMakeCache.txt ]] || { echo "$build is no configured build" >&2; exit 2; }
grep -q '^TELVORO_UNIT_ONLY:BOOL=ON' "$build/CMakeCache.txt" && { echo "$build is a unit-only build" >&2; exit 2; }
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
python3 - "$out" "$workers" "$seconds" <<'PY'
import os, sys
path, workers, seconds = sys.argv[1], sys.argv[2], sys.argv[3]
runs = {}
for line in open(path):
    mode, _, longest, p99, turns, answered, refused, mb = line.split()
    runs[mode] = (float(longest), float(p99), int(turns), int(answered), int(refused), float(mb))
if set(runs) != {"idle", "query", "plain"}:
    sys.exit(f"scheme_pump: expected the idle, query and plain runs, got {sorted(runs)}")
print(f"{workers} fetch loops of Ruffle's WebAssembly for {seconds} s each, "
      f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs")
print(f"{'':7s} {'longest gap':>12s} {'/ idle':>7s} {'p99 gap':>9s} {'/ idle':>7s} {'turns':>7s} "
      f"{'answered':>9s} {'refused':>8s} {'MB':>6s}")
idle = runs["idle"]
for mode in ("idle", "query", "plain"):
    longest, p99, turns, answered, refused, mb = runs[mode]
    print(f"{mode:7s} {longest:10.1f}ms {longest / idle[0]:7.2f} {p99:7.1f}ms {p99 / max(idle[1], 0.1):7.2f} "
          f"{turns:7d} {answered:9d} {refused:8d} {mb:6.0f}")
if runs["query"][3] != 0:
    sys.exit(f"scheme_pump: {runs['query'][3]} fetches with a query were answered")
PY
