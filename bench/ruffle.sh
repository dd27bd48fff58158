#!/usr/bin/env bash
# Benchmark (not a test): Flash in the player with Ruffle, on a private desktop
# (tests/desktop/sandbox.sh --online) with every address served from loopback,
# against the least program that shows the same movie with the same Ruffle
# (ruffle_reference.c), in the same run.
#
#   bash bench/ruffle.sh BUILD_DIR [--quick] [--runs N] [--memory-runs N] [--pairs N] [--cpu-seconds S] [--start-only]
#
# BUILD_DIR is a full build configured with cmake/loopback.cmake; the targets
# needed are built in it, it is never configured again. Every time is taken at
# the screen (one pixel of the player read from the X server every few
# milliseconds), beside the moment Ruffle runs the movie's first frame (a
# beacon from that frame reaching the loopback server), so that the two can be
# compared. Reports Enter to a found Flash movie's first frame against Enter
# to a found HTML page, after a page and after a movie; the road of a movie
# from Enter; start to the tutorial movie's first frame against the
# reference's (after one start of each that is not counted); the CPU share of
# the process tree with the movie's still frame on show, covered by another
# window and minimized, against the reference's; the PSS of the whole process
# tree with a movie and with an HTML page against the reference's, and after a
# first round (a movie, a page, a movie), then more movies and pages in turn,
# 2N in all with the first round (--pairs N, 10), then N movies in a row,
# against after the first round and after the first movie. --quick measures
# each figure once, with few steps, and fails on anything that does not show;
# its figures show that it runs, not how fast. --start-only measures only the
# start to the tutorial movie, the program's and the reference's in turn,
# --runs times (3), with each run's ratio.
#
# Aims: a movie within 3x an HTML page; start to the first frame within 1.2x
# the reference; a still movie at most 30% of a core, and next to nothing
# minimized; PSS within 1.1x the reference (movie and page); after the movies
# and pages within 1.1x after the first round. Exits non-zero when something
# does not run or show, not on a missed aim.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
usage="usage: ruffle.sh BUILD_DIR [--quick] [--runs N] [--memory-runs N] [--pairs N] [--cpu-seconds S] [--start-only]"
build=$(cd "${1:?$usage}" && pwd)
shift

config=$build/generated/telvoro/config.h
grep -q '"127.0.0.1:47801"' "$config" || { echo "$build is no loopback build (cmake -C cmake/loopback.cmake)" >&2; exit 1; }
cmake --build "$build" --target telvoro ruffle_view >/dev/null
telvoro=$build/shell/app/telvoro
video_id=$(sed -n 's/.*kTutorialVideoId = "\(.*\)";/\1/p' "$config")
tutorial_path="/player.php/sid/$video_id/v.swf"
ruffle_dir=${TELVORO_RUFFLE_DIR:-$root/node_modules/@ruffle-rs/ruffle}
[[ -f $ruffle_dir/ruffle.js ]] || { echo "no Ruffle in $ruffle_dir (npm ci)" >&2; exit 1; }

out=$build/bench-ruffle
mkdir -p "$out"
cc -O2 -o "$out/ruffle_reference" "$here/ruffle_reference.c" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
# The player's own page for the tutorial movie, shown by the reference at the same address.
"$build/tests/ruffle/ruffle_view" --player-page "http://127.0.0.1:47801$tutorial_path" >"$out/player.html"
# The reference serves what that page loads from our scheme (Ruffle's files and
# the page's own scripts, shell/resources/) from one folder, as the player does.
served=$out/served
rm -rf "$served"
mkdir -p "$served"
ln -s "$ruffle_dir"/* "$root"/shell/resources/{ruffle_settings.js,player.js} "$served"/

exec "$root/tests/desktop/sandbox.sh" --online -- python3 "$here/ruffle.py" --telvoro "$telvoro" \
  --reference "$out/ruffle_reference" --ruffle-dir "$served" --player-page "$out/player.html" \
  --tutorial-path "$tutorial_path" --log "$out/programs.log" "$@"
