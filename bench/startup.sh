#!/usr/bin/env bash
# Benchmark (not a test): telvoro against the least a GTK 3 program with one
# WebKitGTK view can be (startup_reference.c), in the same run, on a private
# desktop (tests/desktop/sandbox.sh) with every address served from loopback.
#
#   bash bench/startup.sh BUILD_DIR [--quick] [--runs N] [--html] [--portal]
#
# BUILD_DIR is a build configured with cmake/loopback.cmake (not unit-only);
# telvoro is built in it, it is never configured again. --quick starts each
# program once and measures its memory once, after a shorter wait: it shows
# that the benchmark runs, not the figures.
# Reports the time from start to the main window mapped and the PSS of the
# whole process tree with the tutorial video's player address loaded, each with
# its ratio to the reference. The tutorial address serves a small Flash movie,
# or with --html a plain page (the shell alone, without the Flash player).
# --portal runs both programs as on a Wayland session, with a GlobalShortcuts
# portal on the bus (tests/desktop/fake_portal.py) whose dialog is never
# answered: telvoro asks it for F10 and F11 while it starts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:?usage: startup.sh BUILD_DIR [--quick] [--runs N] [--html]}" && pwd)
shift
runs=10 html=0 portal=0 quick=()
while (($#)); do
  case $1 in
    --quick) runs=1 quick=(--memory-runs 1 --settle 2); shift ;;
    --runs) runs=$2; shift 2 ;;
    --html) html=1; shift ;;
    --portal) portal=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

[[ -f $build/CMakeCache.txt ]] || { echo "$build is no configured build" >&2; exit 2; }
config=$build/generated/telvoro/config.h
grep -q '"127.0.0.1:47801"' "$config" || { echo "$build is no loopback build (cmake -C cmake/loopback.cmake)" >&2; exit 2; }
grep -q '^TELVORO_UNIT_ONLY:BOOL=ON' "$build/CMakeCache.txt" && { echo "$build is a unit-only build" >&2; exit 2; }
cmake --build "$build" -j2 --target telvoro >/dev/null
telvoro=$build/shell/app/telvoro
video_id=$(sed -n 's/.*kTutorialVideoId = "\(.*\)";/\1/p' "$config")

out=$build/bench-startup
mkdir -p "$out"
cc -O2 -o "$out/startup_reference" "$here/startup_reference.c" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
cc -O2 -o "$out/startup_maptime" "$here/startup_maptime.c" $(pkg-config --cflags --libs x11)
swf=()
if ((!html)); then
  python3 "$root/tests/ruffle/make_swf.py" --colour 204060 "$out/tutorial.swf"
  swf=(--swf "$out/tutorial.swf")
fi

wrap=()
if ((portal)); then
  # The portal first, ready on the bus; then the programs on a "Wayland" session.
  wrap=(bash -c '/usr/bin/python3 "$0" --mode dialog --log "$SANDBOX_DIR/portal.log" --lifetime 3600 >"$SANDBOX_DIR/portal.out" 2>&1 &
    for _ in $(seq 100); do grep -q ready "$SANDBOX_DIR/portal.out" && break; sleep 0.1; done
    XDG_SESSION_TYPE=wayland "$@"; status=$?
    grep -c BindShortcuts "$SANDBOX_DIR/portal.log" | sed "s/^/BindShortcuts calls left unanswered: /" >&2
    exit $status' "$root/tests/desktop/fake_portal.py")
fi

exec "$root/tests/desktop/sandbox.sh" --online -- ${wrap[@]+"${wrap[@]}"} python3 "$here/startup.py" \
  --telvoro "$telvoro" --reference "$out/startup_reference" --maptime "$out/startup_maptime" \
  --tutorial-path "/player.php/sid/$video_id/v.swf" --runs "$runs" "${quick[@]}" --log "$out/programs.log" "${swf[@]}"
