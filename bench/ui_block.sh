#!/usr/bin/env bash
# Benchmark (not a test): how long the user-interface thread goes without a
# turn of its main loop while the play command fetches a 20 MB page from a
# loopback server, against the same fetch made on that thread (ui_block.cpp),
# in the same run on a private desktop (tests/desktop/sandbox.sh).
#
#   bash bench/ui_block.sh BUILD_DIR [--quick]
#
# BUILD_DIR is a build configured with cmake/loopback.cmake (not unit-only);
# the targets needed are built in it, it is never configured again. --quick
# plays once; without it ten times each way. Aim: the longest gap during a play
# under 50 ms. Exits 1 when a play or the fetch gives a wrong player address,
# not on a missed aim.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
usage="usage: ui_block.sh BUILD_DIR [--quick]"

if [[ ${TELVORO_UI_BLOCK_INNER:-} == 1 ]]; then
  # On the private desktop: the page server in its network namespace, then the
  # benchmark program against it.
  build=$1 pages=$2 player=$3 runs=$4 settle=$5 out=$6
  "$build/bench/telvoro-bench-server" "$pages" >"$SANDBOX_DIR/port" &
  server=$!
  trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do [[ -s $SANDBOX_DIR/port ]] && break; sleep 0.1; done
  [[ -s $SANDBOX_DIR/port ]] || { echo "the page server did not start" >&2; exit 1; }
  # A play that never comes back fails the benchmark instead of hanging it.
  status=0
  timeout 180 "$build/bench/telvoro-bench-ui-block" "http://127.0.0.1:$(head -1 "$SANDBOX_DIR/port")/20mb.html" \
    "$player" "$runs" "$settle" >"$out" 2>"$out.log" || status=$?
  ((status == 124)) && echo "ui_block: no result within 180 s" >&2
  ((status == 0)) || { cat "$out.log" >&2; exit 1; }
  exit 0
fi

build=${1:?$usage}
shift
quick=0
while (($#)); do
  case $1 in
    --quick) quick=1; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
[[ -f $build/CMakeCache.txt ]] || { echo "$build is no configured build" >&2; exit 2; }
build=$(cd "$build" && pwd)
config=$build/generated/telvoro/config.h
grep -q '"127.0.0.1:47801"' "$config" || { echo "$build is no loopback build (cmake -C cmake/loopback.cmake)" >&2; exit 2; }
grep -q '^TELVORO_UNIT_ONLY:BOOL=ON' "$build/CMakeCache.txt" && { echo "$build is a unit-only build" >&2; exit 2; }
cmake --build "$build" -j2 --target telvoro-bench-ui-block telvoro-bench-pages telvoro-bench-server >/dev/null

# The page's player address points at the loopback player host: the view that
# gets it asks nobody outside the machine, and nobody answers.
player_host=$(sed -n 's/.*kYoukuPlayerHost = "\(.*\)";/\1/p' "$config")
video_id=$(sed -n 's/.*kTutorialVideoId = "\(.*\)";/\1/p' "$config")
player="http://$player_host/player.php/sid/$video_id/v.swf"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pages"
"$build/bench/telvoro-bench-pages" benign $((20 << 20)) "$work/pages/20mb.html" "$player"
if ((quick)); then runs=1 settle=1000; else runs=10 settle=3000; fi

TELVORO_UI_BLOCK_INNER=1 "$root/tests/desktop/sandbox.sh" --online -- \
  bash "$0" "$build" "$work/pages" "$player" "$runs" "$settle" "$work/runs.txt"

python3 - "$work/runs.txt" "$runs" "$quick" <<'PY'
import os, statistics, sys
path, runs, quick = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
gaps = {"play": [], "inline": []}
totals = {"play": [], "inline": []}
for line in open(path):
    kind, gap, total = line.split()
    gaps[kind].append(float(gap))
    totals[kind].append(float(total))
if len(gaps["play"]) != runs or len(gaps["inline"]) != runs:
    sys.exit(f"ui_block: expected {runs} runs each way, got {len(gaps['play'])} plays and {len(gaps['inline'])} inline")
if quick:
    print("quick run: one play each way; it shows that it runs, not how fast")
print(f"20 MB page from loopback, {runs} run(s) each way, load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs")
print(f"{'':44s} {'worst':>9s} {'median':>9s}")
play_worst, inline_worst = max(gaps["play"]), max(gaps["inline"])
verdict = "ok" if play_worst < 50 else "MISSED"
print(f"{'longest gap of the loop, play':44s} {play_worst:7.1f}ms {statistics.median(gaps['play']):7.1f}ms  (aim < 50 ms) {verdict}")
print(f"{'longest gap of the loop, fetch on the thread':44s} {inline_worst:7.1f}ms {statistics.median(gaps['inline']):7.1f}ms")
print(f"{'gap, play / fetch on the thread':44s} {play_worst / inline_worst:8.3f}x "
      f"{statistics.median(gaps['play']) / statistics.median(gaps['inline']):8.3f}x")
print(f"{'whole call, play / fetch on the thread':44s} {max(totals['play']) / max(totals['inline']):8.2f}x "
      f"{statistics.median(totals['play']) / statistics.median(totals['inline']):8.2f}x"
      f"  (median {statistics.median(totals['play']):.0f} ms / {statistics.median(totals['inline']):.0f} ms)")
if not quick:
    for kind in ("play", "inline"):
        print(f"gaps, {kind} (ms): {' '.join(f'{g:.0f}' for g in gaps[kind])}")
PY
