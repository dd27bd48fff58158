#!/usr/bin/env bash
# Benchmark (not a test): plays that never show. Many plays in one window of
# the real program on a private desktop (tests/desktop/sandbox.sh --online),
# every address served by the bench from loopback: movies and HTML pages on
# four sites (127.0.0.1, .2 and .3, two ports), each play a video page typed
# into the address box with Enter.
#
#   bash bench/stall.sh BUILD_DIR [--quick] [--plays N] [--seed S] [--timeout SECONDS] [--pause SECONDS] [--stacks]
#
# BUILD_DIR is a full build configured with cmake/loopback.cmake; telvoro is
# built in it, it is never configured again. The plays (N, 1000) mix, drawn
# with the seed: a movie of the last movie's site (the player page kept from
# it), a movie of another site (a fresh player page), an HTML page after a
# page and after a movie, a movie entered while the movie before still loads
# (its answer, or Ruffle's fetch of it, held by the server), and a movie that
# Ruffle cannot play (tests/ruffle/fixtures/gives_up.swf). A play has
# shown when one pixel of the player, read from the X server every few
# milliseconds, has the colour of its movie or page (made by
# tests/ruffle/make_swf.py, no two in a row alike), or when the player is
# Ruffle's error screen for the movie it cannot play. A play not shown within
# the timeout (15 s) after its Enter leaves its screen, the program's log and
# the servers' requests since the play began (with --stacks, the threads'
# stacks too) in BUILD_DIR/bench-stall/play-*, and the next address is typed. Reports, for each kind, the plays that never
# showed and the slowest from Enter to shown. --quick plays a few of each kind
# in a fixed order, a movie of the same site after the one Ruffle cannot play
# among them.
#
# Aim: no play that never shows, in 1000. Exits non-zero when something does
# not run (no window, the program ends), and with --quick also when any play
# never showed; without --quick, 0 with the report.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
usage="usage: stall.sh BUILD_DIR [--quick] [--plays N] [--seed S] [--timeout SECONDS] [--pause SECONDS] [--stacks]"
build=$(cd "${1:?$usage}" && pwd)
shift

[[ -f $build/CMakeCache.txt ]] || { echo "$build is no configured build" >&2; exit 2; }
config=$build/generated/telvoro/config.h
grep -q '"127.0.0.1:47801"' "$config" || { echo "$build is no loopback build (cmake -C cmake/loopback.cmake)" >&2; exit 2; }
grep -q '^TELVORO_UNIT_ONLY:BOOL=ON' "$build/CMakeCache.txt" && { echo "$build is a unit-only build" >&2; exit 2; }
cmake --build "$build" -j2 --target telvoro >/dev/null
out=$build/bench-stall
mkdir -p "$out"

exec "$root/tests/desktop/sandbox.sh" --online -- python3 "$here/stall.py" --telvoro "$build/shell/app/telvoro" \
  --out "$out" "$@"
