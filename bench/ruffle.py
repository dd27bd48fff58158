#!/usr/bin/env python3
"""The measuring half of bench/ruffle.sh; runs inside tests/desktop/sandbox.sh --online.

Time: from Enter in the address box to the first frame of the found Flash movie
on screen (one pixel of the player read straight from the X server every few
milliseconds), against Enter to a found HTML page on screen, in the same
program, alternating; then as many movies in a row. The first movie after start
(the tutorial player) is timed from the program's start, as is the reference
program's first frame of the same movie with the same Ruffle and player page,
after one start of each that is not counted.
Memory: PSS of the whole process tree (program, network process, web processes
with their bwrap sandboxes) with the tutorial address showing a Flash movie and
an HTML page, against the reference showing the same; and in the timed runs,
after the first entered movie against after the pages and movies, and after
the movies in a row.
"""

import argparse
import http.server
import os
import re
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "ruffle"))
import flash_test  # noqa: E402 (puts tests/desktop on the path)
import desktop  # noqa: E402
import make_swf  # noqa: E402

PORT, NOTICE_PORT = 47801, 47803
FLASH = "application/x-shockwave-flash"
# One colour per step, so that every step changes the pixel we watch.
START, PAGE1, MOVIE1, PAGE2, MOVIE2 = "204060", "F0C8A0", "1E90C8", "C8F0A0", "B03A5A"
# Every movie asks for this from its first frame's actions: when Ruffle runs that frame.
BEACON = "/frame"


def page(colour):
    return ("text/html", ("<!DOCTYPE html><html><body style='margin:0;background:#%s'></body></html>" % colour).encode())


def marker(address):
    # The third site's marker: the resolver gives the address as it stands.
    return ("text/html", ("<param name='movie' value=\"%s;autoplay=0\">" % address).encode())


class Server:
    def __init__(self, routes):
        self.routes = routes
        self.log = []
        self.lock = threading.Lock()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with outer.lock:
                    outer.log.append((time.monotonic(), self.path))
                path = self.path.split("?")[0]
                route = outer.routes.get(path) or outer.routes.get(re.sub(r"/sid/[^/]+/", "/sid/*/", path))
                if route is None:
                    self.send_error(404)
                    return
                ctype, body = route
                self.send_response(200)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        self.httpd = desktop.LoopbackServer(("127.0.0.1", PORT), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def nth(self, prefix, after, n):
        with self.lock:
            times = [t for t, p in self.log if t >= after and p.startswith(prefix)]
        return times[n] if len(times) > n else None

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Screen(desktop.Screen):
    """One pixel of the root window, straight from the X server."""

    shots = None  # where the screen goes when a colour never shows

    def wait_for(self, point, colour, what, timeout=45.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if desktop.close(self.pixel(*point), colour, flash_test.FLAT):
                return time.monotonic()
            time.sleep(0.004)
        shot = ""
        if self.shots:
            shot = os.path.join(self.shots, "never-showed-%d.png" % int(time.time()))
            desktop.screenshot(shot)
            shot = "; the screen: " + shot
        raise TimeoutError("%s: colour %s never showed at %s (last %s)%s"
                           % (what, colour, point, self.pixel(*point), shot))


def start(argv, log):
    return subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=dict(os.environ, LC_ALL="C"))


def first_frame_after(server, t0):
    """Milliseconds from t0 to Ruffle running a movie's first frame (the
    frame's beacon reaching the server), or None."""
    t = server.nth(BEACON, t0, 0)
    return (t - t0) * 1000 if t is not None else None


def stop(program):
    program.terminate()
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()
    time.sleep(1)


def window(program, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if program.poll() is not None:
            raise RuntimeError("%s ended (status %s)" % (program.args[0], program.returncode))
        origin = flash_test.client_origin(program.pid)
        if origin:
            return origin
        time.sleep(0.02)
    raise TimeoutError("no window of %s" % program.args[0])


def enter(origin, address):
    x, y, _ = origin
    subprocess.run(["xdotool", "mousemove", str(x + 200), str(y + 22), "click", "1"], check=True)
    subprocess.run(["xdotool", "key", "ctrl+a"], check=True)
    subprocess.run(["xdotool", "type", "--delay", "2", address], check=True)
    t0 = time.monotonic()
    subprocess.run(["xdotool", "key", "Return"], check=True)
    return t0


def timing_run(args, screen, server, log):
    """Start, then pages and movies in turn, then as many movies in a row:
    times, the movies' roads, and PSS after the first entered movie, after the
    pages and movies, and after the movies in a row."""
    base = "http://127.0.0.1:%d" % PORT
    t_exec = time.monotonic()
    program = start([args.telvoro], log)
    try:
        origin = window(program)
        point = (origin[0] + 340, origin[1] + 250)
        result = {"start": (screen.wait_for(point, START, "the tutorial movie") - t_exec) * 1000}
        result["start-event"] = first_frame_after(server, t_exec)
        if args.start_only:
            return result
        movies = [("/show/movie1.html", MOVIE1, "/movies/1.swf"), ("/show/movie2.html", MOVIE2, "/movies/2.swf")]
        pages = [("/show/page1.html", PAGE1), ("/show/page2.html", PAGE2)]
        steps = [("first",) + movies[0]]
        for i in range(args.pairs):
            steps.append(("page",) + pages[i % 2] + (None,))
            steps.append(("flash",) + movies[(i + 1) % 2])
        steps += [("flash-after-flash",) + movies[(args.pairs + 1 + i) % 2] for i in range(args.pairs)]
        for n, (kind, show, colour, movie) in enumerate(steps):
            time.sleep(args.pause)
            t0 = enter(origin, base + show)
            shown = screen.wait_for(point, colour, "%s %s" % (kind, show))
            result.setdefault(kind, []).append((shown - t0) * 1000)
            if movie:
                event = first_frame_after(server, t0)
                if event is not None:
                    result.setdefault("event-" + kind, []).append(event)
                fetched = server.nth(show, t0, 0)
                main = server.nth(movie, t0, 0)
                ruffle = server.nth(movie, t0, 1)
                if fetched and main and ruffle and event is not None:
                    result.setdefault("road-" + kind, []).append(
                        ((fetched - t0) * 1000, (main - t0) * 1000, (ruffle - t0) * 1000, event, (shown - t0) * 1000))
            if n == 0:
                time.sleep(args.settle)
                result["pss_first"] = desktop.tree_pss_kib(program.pid)[0]
            elif n == 2:  # a movie, a page, a movie: the first round
                time.sleep(args.settle)
                result["pss_round"] = desktop.tree_pss_kib(program.pid)[0]
            elif n == 2 * args.pairs:
                time.sleep(args.settle)
                result["pss_after"] = desktop.tree_pss_kib(program.pid)[0]
            elif n == len(steps) - 1:
                time.sleep(args.settle)
                result["pss_row"] = desktop.tree_pss_kib(program.pid)[0]
        return result
    finally:
        stop(program)


def reference_start(args, screen, server, log):
    """Start to the reference's first frame on screen, and to Ruffle running it."""
    t_exec = time.monotonic()
    program = start([args.reference, args.tutorial, args.ruffle_dir, args.player_page], log)
    try:
        origin = window(program)
        shown = (screen.wait_for((origin[0] + 340, origin[1] + 250), START, "the reference's movie") - t_exec) * 1000
        return shown, first_frame_after(server, t_exec)
    finally:
        stop(program)


def cpu_share(program, seconds):
    """The share of one core the program's process tree used over the next seconds."""
    before, t0 = desktop.tree_cpu_seconds(program.pid), time.monotonic()
    time.sleep(seconds)
    return (desktop.tree_cpu_seconds(program.pid) - before) / (time.monotonic() - t0)


def cover_screen():
    """A grey window over the whole screen, above every other (the window
    manager does not place it), until its process is ended."""
    code = """if 1:
        import ctypes, signal
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        class Attributes(ctypes.Structure):
            _fields_ = [(n, t) for n, t in [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]]
        x.XCreateWindow.restype = ctypes.c_ulong
        x.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p,
                                    ctypes.c_ulong, ctypes.POINTER(Attributes)]
        x.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        display = x.XOpenDisplay(None)
        attributes = Attributes(background_pixel=0x808080, override_redirect=1)
        cover = x.XCreateWindow(display, x.XDefaultRootWindow(display), 0, 0, 8192, 8192, 0, 0, 1, None,
                                (1 << 1) | (1 << 9), ctypes.byref(attributes))  # CWBackPixel | CWOverrideRedirect
        x.XMapRaised(display, cover)
        x.XSync(display, 0)
        print("covered", flush=True)
        signal.sigwait([signal.SIGTERM])
    """
    cover = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True)
    cover.stdout.readline()
    return cover


def cpu_run(argv, screen, args, log, hide=False):
    """CPU share with the tutorial movie (one still frame) on show, and, with
    hide, then with the window covered by another and minimized."""
    program = start(argv, log)
    try:
        origin = window(program)
        screen.wait_for((origin[0] + 340, origin[1] + 250), START, argv[0])
        time.sleep(args.settle)
        shares = [cpu_share(program, args.cpu_seconds)]
        if hide:
            cover = cover_screen()
            time.sleep(1)
            shares.append(cpu_share(program, args.cpu_seconds))
            cover.terminate()
            cover.wait()
            subprocess.run(["xdotool", "windowminimize", "--sync", str(origin[2])], check=True)
            time.sleep(1)
            shares.append(cpu_share(program, args.cpu_seconds))
        return shares
    finally:
        stop(program)


def settled_pss(argv, screen, args, log, colour=START):
    program = start(argv, log)
    try:
        origin = window(program)
        screen.wait_for((origin[0] + 340, origin[1] + 250), colour, argv[0])
        time.sleep(args.settle)
        return desktop.tree_pss_kib(program.pid)
    finally:
        stop(program)


def warm_up(args, screen, log):
    """One start of each program to the tutorial movie, not counted: the first
    start on a fresh desktop makes GStreamer's registry of plugins, some 0.5 to
    1 s, and brings the files into the page cache, which whichever program
    started first would otherwise pay for alone."""
    for argv in ([args.telvoro], [args.reference, args.tutorial, args.ruffle_dir, args.player_page]):
        program = start(argv, log)
        try:
            origin = window(program)
            screen.wait_for((origin[0] + 340, origin[1] + 250), START, "%s (warming up)" % argv[0])
        finally:
            stop(program)


def start_only(args, screen, server, log):
    """Start to the tutorial movie, the program's and the reference's in turn
    (which goes first alternates): each run's ratio, and the medians."""
    med = statistics.median
    starts, events, ref_shown, ref_events, ratios = [], [], [], [], []
    for i in range(args.runs):
        order = ("telvoro", "reference") if i % 2 == 0 else ("reference", "telvoro")
        for which in order:
            if which == "telvoro":
                result = timing_run(args, screen, server, log)
                starts.append(result["start"])
                events.append(result["start-event"])
            else:
                shown, event = reference_start(args, screen, server, log)
                ref_shown.append(shown)
                ref_events.append(event)
        ratios.append(starts[-1] / ref_shown[-1])
        print("  run %d: telvoro screen %5.0f event %5s; reference screen %5.0f event %5s; x%.2f"
              % (i + 1, starts[-1], "%.0f" % events[-1] if events[-1] is not None else "-", ref_shown[-1],
                 "%.0f" % ref_events[-1] if ref_events[-1] is not None else "-", ratios[-1]), flush=True)
    known = lambda v: [x for x in v if x is not None]  # noqa: E731
    print("start to the tutorial movie, median of %d (ms): telvoro screen %.0f event %s, reference screen %.0f "
          "event %s; ratio of the medians x%.2f, median of the runs' ratios x%.2f"
          % (args.runs, med(starts), "%.0f" % med(known(events)) if known(events) else "-", med(ref_shown),
             "%.0f" % med(known(ref_events)) if known(ref_events) else "-", med(starts) / med(ref_shown), med(ratios)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--telvoro", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--ruffle-dir", required=True)
    parser.add_argument("--player-page", required=True, help="the player page of the tutorial movie, for the reference")
    parser.add_argument("--tutorial-path", required=True)
    parser.add_argument("--quick", action="store_true", help="each measure once, few steps, short pauses")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--memory-runs", type=int, default=3)
    parser.add_argument("--pairs", type=int, default=10, help="pages and movies in turn in each timed run")
    parser.add_argument("--settle", type=float, default=6.0)
    parser.add_argument("--pause", type=float, default=1.0, help="seconds between steps")
    parser.add_argument("--cpu-seconds", type=float, default=10.0, help="how long CPU time is counted")
    parser.add_argument("--start-only", action="store_true",
                        help="only start to the tutorial movie, the program's and the reference's, --runs times each")
    parser.add_argument("--log", default=os.devnull)
    args = parser.parse_args()
    if args.pairs < 2:
        parser.error("--pairs: at least 2, a first round and more")
    if args.quick and not args.start_only:
        args.runs, args.memory_runs, args.pairs, args.settle, args.pause, args.cpu_seconds = 1, 1, 2, 1.0, 0.2, 1.0

    base = "http://127.0.0.1:%d" % PORT
    args.tutorial = base + args.tutorial_path
    movie = lambda colour: (FLASH, make_swf.movie(colour, 680, 460, beacon=BEACON))  # noqa: E731
    routes = {
        "/show/page1.html": marker(base + "/pages/1.html"),
        "/show/page2.html": marker(base + "/pages/2.html"),
        "/show/movie1.html": marker(base + "/movies/1.swf?v=1"),
        "/show/movie2.html": marker(base + "/movies/2.swf?v=2"),
        "/pages/1.html": page(PAGE1),
        "/pages/2.html": page(PAGE2),
        "/movies/1.swf": movie(MOVIE1),
        "/movies/2.swf": movie(MOVIE2),
        BEACON: ("text/plain", b""),
    }
    tutorial = re.sub(r"/sid/[^/]+/", "/sid/*/", args.tutorial_path)
    notice = subprocess.Popen([sys.executable, os.path.join(ROOT, "tests/desktop/notice_server.py"), "--port",
                               str(NOTICE_PORT), "--page", os.path.join(ROOT, "shell/notice/notice.html"), "--log",
                               os.devnull, "--lifetime", "3600"], stdout=subprocess.PIPE)
    notice.stdout.readline()
    server = Server(routes)
    screen = Screen()
    if args.log != os.devnull:
        screen.shots = os.path.dirname(os.path.abspath(args.log))
    log = open(args.log, "ab")
    memory = {"flash": [], "html": [], "ref-flash": [], "ref-html": []}
    cpu = {"telvoro": [], "covered": [], "minimized": [], "reference": []}
    try:
        routes[tutorial] = movie(START)
        warm_up(args, screen, log)
        if args.start_only:
            start_only(args, screen, server, log)
            return
        runs, ref_starts = [], []
        for _ in range(args.runs):
            runs.append(timing_run(args, screen, server, log))
            ref_starts.append(reference_start(args, screen, server, log))
            shown, covered, minimized = cpu_run([args.telvoro], screen, args, log, hide=True)
            cpu["telvoro"].append(shown)
            cpu["covered"].append(covered)
            cpu["minimized"].append(minimized)
            cpu["reference"].append(cpu_run([args.reference, args.tutorial, args.ruffle_dir, args.player_page], screen,
                                            args, log)[0])
        for _ in range(args.memory_runs):
            routes[tutorial] = page(START)
            memory["html"].append(settled_pss([args.telvoro], screen, args, log))
            memory["ref-html"].append(settled_pss([args.reference, args.tutorial], screen, args, log))
            routes[tutorial] = movie(START)
            memory["flash"].append(settled_pss([args.telvoro], screen, args, log))
            memory["ref-flash"].append(settled_pss([args.reference, args.tutorial, args.ruffle_dir, args.player_page],
                                                   screen, args, log))
    finally:
        server.stop()
        notice.terminate()

    med = statistics.median
    fmt = lambda v: "%5.0f (%.0f-%.0f)" % (med(v), min(v), max(v)) if v else "    -"  # noqa: E731
    every = lambda key: [t for r in runs for t in r.get(key, []) if t is not None]  # noqa: E731
    ratio = lambda a, b: "x%.2f" % (med(a) / med(b)) if a and b else "x -"  # noqa: E731
    flash, pages, in_a_row = every("flash"), every("page"), every("flash-after-flash")
    starts = [r["start"] for r in runs]
    start_events = [r["start-event"] for r in runs if r.get("start-event") is not None]
    ref_shown = [shown for shown, _ in ref_starts]
    ref_events = [event for _, event in ref_starts if event is not None]
    print("%d runs of start, a movie, %d pages and movies in turn, %d movies in a row; ms, median (min-max):"
          % (args.runs, args.pairs, args.pairs))
    print("first frame on screen (one pixel read from the X server), beside Ruffle running it (its beacon at the server)")
    rows = [
        ("start to the tutorial movie", starts, start_events,
         "%s the reference's (by the event %s)" % (ratio(starts, ref_shown), ratio(start_events, ref_events))),
        ("the reference, start to that movie", ref_shown, ref_events, ""),
        ("Enter to a movie after a page", flash, every("event-flash"),
         "%s a page (by the event %s)" % (ratio(flash, pages), ratio(every("event-flash"), pages))),
        ("Enter to a movie after a movie", in_a_row, every("event-flash-after-flash"),
         "%s a page (by the event %s)" % (ratio(in_a_row, pages), ratio(every("event-flash-after-flash"), pages))),
        ("Enter to the first movie after start", every("first"), every("event-first"), ""),
        ("Enter to an HTML page", pages, [], ""),
    ]
    for what, shown, event, note in rows:
        print("  %-38s screen %s  event %s  %s" % (what, fmt(shown), fmt(event), note))
    for kind, what in (("road-first", "the first movie"), ("road-flash", "a movie after a page"),
                       ("road-flash-after-flash", "a movie after a movie")):
        road = every(kind)
        if road:
            print("  road of %s from Enter (median ms): page fetched %.0f, movie answered %.0f, Ruffle asks for "
                  "the movie %.0f, Ruffle runs its first frame %.0f, on screen %.0f"
                  % ((what,) + tuple(med([p[i] for p in road]) for i in range(5))))
    share = lambda key: "%.0f%%" % (100 * med(cpu[key])) if cpu[key] else "-"  # noqa: E731
    print("CPU of the process tree over %.0f s with the movie's still frame on show, share of one core (median of %d)"
          % (args.cpu_seconds, args.runs))
    print("  telvoro %s (x%.2f the reference's %s); telvoro covered by another window %s, minimized %s"
          % (share("telvoro"), med(cpu["telvoro"]) / max(med(cpu["reference"]), 1e-6), share("reference"),
             share("covered"), share("minimized")))
    mib = lambda key: med([kib for kib, _ in memory[key]]) / 1024  # noqa: E731
    print("PSS of the process tree, median of %d (MiB)" % args.memory_runs)
    print("  tutorial address an HTML page   %7.1f  (%d processes)  x%.2f the plain reference %.1f (%d processes)"
          % (mib("html"), memory["html"][0][1], mib("html") / mib("ref-html"), mib("ref-html"), memory["ref-html"][0][1]))
    print("  tutorial address a Flash movie  %7.1f  (%d processes)  x%.2f the reference with the movie %.1f (%d processes)"
          % (mib("flash"), memory["flash"][0][1], mib("flash") / mib("ref-flash"), mib("ref-flash"),
             memory["ref-flash"][0][1]))
    first = med([r["pss_first"] for r in runs]) / 1024
    first_round = med([r["pss_round"] for r in runs]) / 1024
    after = med([r["pss_after"] for r in runs]) / 1024
    row = med([r["pss_row"] for r in runs]) / 1024
    print("  after the first entered movie %.1f; after the first round (a movie, a page, a movie) %.1f"
          % (first, first_round))
    print("  after %d more pages and movies %.1f  (x%.2f the first round, x%.2f the first movie);"
          " after %d more movies in a row %.1f  (x%.2f, x%.2f)"
          % (2 * args.pairs - 2, after, after / first_round, after / first, args.pairs, row, row / first_round,
             row / first))


if __name__ == "__main__":
    main()
