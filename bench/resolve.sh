#!/usr/bin/env bash
# Benchmark (not a test) of telvoro-resolve as whole processes against pages
# from a loopback server, every figure a ratio to a reference of the same run:
#   time     telvoro-resolve / curl fetching the same page, at 1 MB and 20 MB;
#            the same for pages of no site's pattern: a 1 MiB page whose head
#            declares its player (twitter:player), and pages that declare
#            nothing at 1 MiB and 20 MiB (read to their end for nothing);
#            each hostile page / a benign page of the same size, at 2, 16 and
#            64 MiB: a line of leads without tails ("hostile"), bytes of 0x80
#            without a line feed ("stray"), one line whose capture is the whole
#            page ("capture"); the command's own start-up (loading and linking
#            its libraries: telvoro-resolve --version) / curl --version
#   memory   peak resident memory on a 100 MB page / the page's size; on each
#            hostile page of the largest size / twice its longest line plus
#            16 MiB; on a body that never ends / the request's size bound (the
#            request must give up there: failure exit, nothing printed)
#   Esc      how soon a play returns once cancelled (the busy window is usable
#            on its loop's next turn after that), the worst of flags turned at
#            points spread over a whole play of each page of the largest size
#            and of the endless body: download, conversion, search, last line
#
#   bash bench/resolve.sh BUILD_DIR [--quick]
#
# BUILD_DIR is a configured build (cmake/loopback.cmake); the targets needed are
# built in it, it is never configured again. --quick measures each figure once
# and checks the answers, with the hostile pages at 2 MiB only: its time ratios
# show that it runs, not how fast.
#
# Aims: a page that declares its player at most 1.2x curl; pages that declare
# nothing as the pages of the sites (1.3x at 1 MiB, 1.5x at 20 MiB); at most 1.3x curl at 1 MB (the command links the shared C++ runtime and
# RE2, curl its own libraries), 1.5x curl at 20 MB, start-up 1.1x curl's;
# each hostile page within 1.2x the benign one; peak memory under 1.2x the
# page, at most twice the longest line plus 16 MiB on a hostile page, and under
# 1.5x the bound; Esc within 100 ms at every point.
# Needs hyperfine, curl and python3. Exits 1 on a wrong answer, not on a missed aim.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
usage="usage: resolve.sh BUILD_DIR [--quick]"

# A network namespace of our own when we may make one: nobody else's traffic or
# ports, and no way out.
if [[ -z ${TELVORO_BENCH_NETNS:-} && $(id -u) == 0 ]] && command -v unshare >/dev/null; then
  exec env TELVORO_BENCH_NETNS=1 unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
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
cmake --build "$build" -j2 --target telvoro-resolve telvoro-bench-pages telvoro-bench-server telvoro-bench-cancel >/dev/null
resolve=$build/resolve/telvoro-resolve
pages_tool=$build/bench/telvoro-bench-pages

# The request's default size bound, where an endless body must end.
bound_mib=$(sed -n 's/.*maxBodyBytes = std::size_t{\([0-9]*\)} << 20;.*/\1/p' "$root/web/web_request.h")
[[ -n $bound_mib ]] || { echo "no size bound found in web/web_request.h" >&2; exit 1; }
bound=$((bound_mib << 20))

large_mb=20 huge_mb=100
if ((quick)); then sizes=(2); else sizes=(2 16 64); fi
largest=${sizes[-1]}
kinds=(hostile stray capture)

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/pages"
"$pages_tool" benign $((1 << 20)) "$work/pages/1mb.html"
"$pages_tool" benign $((large_mb << 20)) "$work/pages/large.html"
"$pages_tool" benign $((huge_mb << 20)) "$work/pages/huge.html"
# Pages of no site's pattern: the player's marker taken out, and for one the
# player it declares put in its head.
python3 - "$work/pages" "$large_mb" <<'PY'
import sys
pages, large_mb = sys.argv[1], int(sys.argv[2])
for source, target, declare in [("1mb", "bare-1mb", False), ("large", "bare-large", False), ("1mb", "declared-1mb", True)]:
    data = open(f"{pages}/{source}.html", "rb").read()
    lines = [line for line in data.split(b"\n") if b'name="movie"' not in line]
    data = b"\n".join(lines)
    if declare:
        data = data.replace(b"</title></head>", b'</title><meta name="twitter:player" content="/embed.html"></head>', 1)
    open(f"{pages}/{target}.html", "wb").write(data)
PY
for mb in "${sizes[@]}"; do
  "$pages_tool" benign $((mb << 20)) "$work/pages/benign-$mb.html"
  for kind in "${kinds[@]}"; do "$pages_tool" "$kind" $((mb << 20)) "$work/pages/$kind-$mb.html"; done
done

"$build/bench/telvoro-bench-server" "$work/pages" >"$work/port" 2>"$work/server.log" &
server_pid=$!
# It reads every page, some hundreds of MiB, before it listens.
for _ in $(seq 600); do [[ -s $work/port ]] && break; sleep 0.1; done
[[ -s $work/port ]] || { echo "the page server did not start" >&2; exit 1; }
origin="http://127.0.0.1:$(head -1 "$work/port")"

# What is measured must also be right.
expected="http://player.youku.com/player.php/sid/XMTI5MzM0NjQ0OA/v.swf"
for page in 1mb large "${sizes[@]/#/benign-}"; do
  got=$("$resolve" "$origin/$page.html")
  [[ $got == "$expected" ]] || { echo "wrong answer for $page.html: $got" >&2; exit 1; }
done
for mb in "${sizes[@]}"; do
  for kind in "${kinds[@]}"; do
    if "$resolve" "$origin/$kind-$mb.html" >/dev/null; then echo "$kind-$mb.html gave an address" >&2; exit 1; fi
  done
done
got=$("$resolve" --explain "$origin/declared-1mb.html" 2>"$work/explain")
[[ $got == "$origin/embed.html" && $(cat "$work/explain") == "telvoro-resolve: twitter:player" ]] ||
  { echo "wrong answer for declared-1mb.html: $got $(cat "$work/explain")" >&2; exit 1; }
for page in bare-1mb bare-large; do
  if "$resolve" "$origin/$page.html" >/dev/null; then echo "$page.html gave an address" >&2; exit 1; fi
done
echo "pages: $(du -b "$work/pages"/*.html | awk '{printf "%s %d  ", $2, $1}' | sed "s|$work/pages/||g")"
python3 - "$work/pages/large.html" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read(1 << 20)
print(f"non-ASCII share of the pages: {sum(b >= 0x80 for b in data) / len(data):.1%}")
PY

# Peak resident memory: one process, its exit status and ru_maxrss from wait4,
# its standard output kept for the check. A process past 4 times the bound, or
# still running after a minute, is killed and fails the benchmark: a request
# that no longer ends at its bound must not take the machine down with it.
peak_runs=$((quick ? 1 : 3))
measure_peak() {  # NAME ADDRESS
  local i
  for ((i = 0; i < peak_runs; i++)); do
    python3 - "$work/$1.out" "$((4 * bound))" "$resolve" "$2" <<'PY' >>"$work/$1.peaks" || exit 1
import os, signal, subprocess, sys, time
limit = int(sys.argv[2])
page = os.sysconf("SC_PAGE_SIZE")
with open(sys.argv[1], 'wb') as out:
    child = subprocess.Popen(sys.argv[3:], stdin=subprocess.DEVNULL, stdout=out)
    deadline = time.monotonic() + 60
    while True:
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid:
            break
        try:
            with open(f"/proc/{child.pid}/statm") as f:
                resident = int(f.read().split()[1]) * page
        except OSError:
            resident = 0
        if resident > limit or time.monotonic() > deadline:
            child.send_signal(signal.SIGKILL)
            os.wait4(child.pid, 0)
            sys.exit(f"{' '.join(sys.argv[3:])}: killed at {resident >> 20} MiB resident"
                     + (" after a minute" if resident <= limit else ""))
        time.sleep(0.02)
    child.returncode = os.waitstatus_to_exitcode(status)
print(child.returncode, usage.ru_maxrss * 1024)
PY
  done
}
measure_peak huge "$origin/huge.html"
[[ $(cat "$work/huge.out") == "$expected" ]] || { echo "wrong answer for huge.html: $(cat "$work/huge.out")" >&2; exit 1; }
awk '$1 != 0 { bad = 1 } END { exit bad }' "$work/huge.peaks" || { echo "huge.html: a run failed" >&2; exit 1; }
for kind in "${kinds[@]}"; do
  measure_peak "$kind" "$origin/$kind-$largest.html"
  awk '$1 != 1 { bad = 1 } END { exit bad }' "$work/$kind.peaks" || { echo "$kind-$largest.html: a run failed" >&2; exit 1; }
done
# The longest line of each, which the search may hold whole.
python3 - "$work" "$largest" "${kinds[@]}" <<'PY' >"$work/lines"
import sys
work, largest, kinds = sys.argv[1], sys.argv[2], sys.argv[3:]
for kind in kinds:
    data = open(f"{work}/pages/{kind}-{largest}.html", "rb").read()
    print(kind, max(len(line) for line in data.split(b"\n")))
PY
measure_peak endless "$origin/endless"
awk '$1 != 1 { bad = 1 } END { exit bad }' "$work/endless.peaks" ||
  { echo "the endless body did not end with the failure exit: $(cut -d' ' -f1 "$work/endless.peaks" | tr '\n' ' ')" >&2; exit 1; }
[[ ! -s $work/endless.out ]] || { echo "the endless body printed: $(head -c 200 "$work/endless.out")" >&2; exit 1; }
# The server tells how much it sent each time: the request must have read up to
# its bound, not given up early for some other reason.
for _ in $(seq 50); do
  (($(grep -c '^endless:' "$work/server.log") >= peak_runs)) && break
  sleep 0.1
done
awk -v bound="$bound" -v runs="$peak_runs" '
  /^endless:/ { n++; if ($2 + 0 < bound + 0) short = 1 }
  END { exit (n < runs || short) }' "$work/server.log" ||
  { echo "the endless body was given up before its size bound ($bound bytes): $(grep endless "$work/server.log" | tr '\n' ' ')" >&2; exit 1; }

cancel_runs=$((quick ? 3 : 20))
for page in benign "${kinds[@]}"; do
  "$build/bench/telvoro-bench-cancel" "$origin/$page-$largest.html" "$cancel_runs" >"$work/$page.cancel"
done
"$build/bench/telvoro-bench-cancel" "$origin/endless" "$cancel_runs" >"$work/endless.cancel"

curl_cmd="curl -s --noproxy '*' -o /dev/null"
if ((quick)); then
  runs=(--runs 1)
else
  runs=(--warmup 3 --min-runs 20)
fi
# The hostile pages exit 1 (no address): hyperfine's -i lets them.
paged=()
for mb in "${sizes[@]}"; do
  paged+=(-n "benign-$mb" "$resolve $origin/benign-$mb.html")
  for kind in "${kinds[@]}"; do paged+=(-n "$kind-$mb" "$resolve $origin/$kind-$mb.html"); done
done
hyperfine -N -i "${runs[@]}" --style none --export-json "$work/times.json" \
  -n curl-1mb "$curl_cmd $origin/1mb.html" \
  -n resolve-1mb "$resolve $origin/1mb.html" \
  -n curl-large "$curl_cmd $origin/large.html" \
  -n resolve-large "$resolve $origin/large.html" \
  -n curl-declared-1mb "$curl_cmd $origin/declared-1mb.html" \
  -n resolve-declared-1mb "$resolve $origin/declared-1mb.html" \
  -n curl-bare-1mb "$curl_cmd $origin/bare-1mb.html" \
  -n resolve-bare-1mb "$resolve $origin/bare-1mb.html" \
  -n curl-bare-large "$curl_cmd $origin/bare-large.html" \
  -n resolve-bare-large "$resolve $origin/bare-large.html" \
  "${paged[@]}" \
  -n curl-version "curl --version" \
  -n resolve-version "$resolve --version" >/dev/null 2>"$work/hyperfine.log" ||
  { cat "$work/hyperfine.log" >&2; exit 1; }

python3 - "$work/times.json" "$work/huge.peaks" "$work/endless.peaks" "$((huge_mb << 20))" "$bound" "$large_mb" "$quick" \
  "$work" "$largest" "${sizes[*]}" "${kinds[*]}" <<'PY'
import json, sys
times, huge_peaks, endless_peaks, huge_size, bound, large_mb, quick, work, largest, sizes, kinds = sys.argv[1:]
sizes, kinds = sizes.split(), kinds.split()
r = {x["command"]: x for x in json.load(open(times))["results"]}
if quick == "1":
    print("quick run: each figure measured once; the time ratios show that it runs, not how fast")
rows = [
    ("telvoro-resolve / curl, 1 MB", "resolve-1mb", "curl-1mb", 1.3),
    (f"telvoro-resolve / curl, {large_mb} MB", "resolve-large", "curl-large", 1.5),
    ("declares its player in its head, 1 MiB / curl", "resolve-declared-1mb", "curl-declared-1mb", 1.2),
    ("declares nothing, 1 MiB / curl", "resolve-bare-1mb", "curl-bare-1mb", 1.3),
    (f"declares nothing, {large_mb} MiB / curl", "resolve-bare-large", "curl-bare-large", 1.5),
    ("start-up: --version / curl --version", "resolve-version", "curl-version", 1.1),
]
rows += [(f"{kind} {mb} MiB / benign {mb} MiB", f"{kind}-{mb}", f"benign-{mb}", 1.2) for mb in sizes for kind in kinds]
# The mean decides; the fastest runs show what a busy machine adds to it.
print()
print(f"{'':46s} {'mean':>6s} {'median':>7s} {'min':>6s}")
for name, a, b, aim in rows:
    ratio = {k: r[a][k] / r[b][k] for k in ("mean", "median", "min")}
    verdict = "ok" if ratio["mean"] <= aim else "MISSED"
    print(f"{name:46s} {ratio['mean']:5.2f}x {ratio['median']:6.2f}x {ratio['min']:5.2f}x  (aim <= {aim:g}x) {verdict}")

# The largest peak of the runs decides: memory is what one run may take.
print()
for name, path, ref, what, aim in [
    (f"peak RSS / page, {int(huge_size) >> 20} MB page", huge_peaks, int(huge_size), "page", 1.2),
    (f"peak RSS / size bound, endless body", endless_peaks, int(bound), f"bound {int(bound) >> 20} MiB", 1.5),
]:
    peaks = [int(line.split()[1]) for line in open(path)]
    ratio = max(peaks) / ref
    verdict = "ok" if ratio < aim else "MISSED"
    print(f"{name:46s} {ratio:5.2f}x  (peak {max(peaks) / 2**20:.0f} MiB, {what}; aim < {aim:g}x) {verdict}")
lines = dict((k, int(n)) for k, n in (line.split() for line in open(f"{work}/lines")))
for kind in kinds:
    peaks = [int(line.split()[1]) for line in open(f"{work}/{kind}.peaks")]
    allowed = 2 * lines[kind] + (16 << 20)
    ratio = max(peaks) / allowed
    verdict = "ok" if ratio <= 1 else "MISSED"
    print(f"{'peak RSS / (2 line + 16 MiB), ' + kind + ' ' + largest + ' MiB':46s} {ratio:5.2f}x  "
          f"(peak {max(peaks) / 2**20:.0f} MiB, line {lines[kind] / 2**20:.0f} MiB; aim <= 1x) {verdict}")

# A response time, not a ratio: the flag turned at each point of a play.
print()
for page in ["benign"] + kinds + ["endless"]:
    name = "endless body" if page == "endless" else f"{page} {largest} MiB"
    runs = [tuple(map(float, line.split())) for line in open(f"{work}/{page}.cancel")]
    if not runs:
        print(f"{'Esc to return, ' + name:46s} no run was still going when cancelled")
        continue
    worst = max(runs, key=lambda r: r[1])
    verdict = "ok" if worst[1] <= 100 else "MISSED"
    print(f"{'Esc to return, ' + name:46s} {worst[1]:5.1f} ms worst of {len(runs)} (cancelled at {worst[0]:.0f} ms; "
          f"aim <= 100 ms) {verdict}")
PY
