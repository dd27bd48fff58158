#!/usr/bin/env python3
"""The measuring half of bench/stall.sh; runs inside tests/desktop/sandbox.sh --online.

Plays of many kinds in one window of the real program, each entered as a video
page address in the address box: the page's player address is a movie or an
HTML page on one of several loopback origins. A play has shown when one pixel
of the player, read straight from the X server, has its movie's or page's own
colour (no two addresses in a row share one), or, for the movie that Ruffle
cannot play, when the player is Ruffle's error screen. A play that has not
shown 15 s after its Enter leaves a screenshot and the program's log beside
the bench's output, and the next address is typed.
"""

import argparse
import collections
import http.server
import os
import random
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
import ruffle  # noqa: E402 (bench/ruffle.py, beside this file: its way of entering an address)

PAGES = ("127.0.0.1", 47801)  # the video pages, on the loopback build's player host
NOTICE = ("127.0.0.1", 47803)
# The notice page as the start-up reads it: this version's title, a visit count.
NOTICE_PAGE = '<h2 class="title content-title">4118</h2><span class="count">浏览1</span>'.encode()
# The sites whose movies and pages are played: other ports, other addresses.
ORIGINS = [("127.0.0.1", 47801), ("127.0.0.1", 47821), ("127.0.0.2", 47801), ("127.0.0.3", 47822)]
FLASH = "application/x-shockwave-flash"
GIVES_UP = os.path.join(ROOT, "tests", "ruffle", "fixtures", "gives_up.swf")
START = "204060"  # the tutorial movie's
# One colour per address in turn, so that no play is taken for the one before.
# None is white, black or grey (a page or player still empty) or red to orange
# (Ruffle's error screen).
PALETTE = ["1E90C8", "2EB85C", "7A3FB0", "1AA39A", "F4B6C2", "3050E0", "60C0F0", "A0E080",
           "405020", "C060D0", "208040", "8080F0", "50D0D0", "906030", "D0A0F0", "304070"]
POINT = (340, 250)  # in the player, in the window's client area
# Ruffle's error screen, sampled over the player; first at a corner its text never reaches.
PANEL_CORNER = (20, 80)
PANEL_GRID = [(x, y) for x in range(40, 680, 40) for y in range(80, 460, 40)]
HOLD = 2.5  # seconds the server holds the answer of a movie that is to be interrupted

KINDS = ["kept", "other-site", "page", "page-after-movie", "interrupting", "gives-up"]
ABOUT = {
    "kept": "a movie of the last movie's site (the kept player page)",
    "other-site": "a movie of another site (a fresh player page)",
    "page": "an HTML page after a page",
    "page-after-movie": "an HTML page after a movie",
    "interrupting": "a movie entered while the movie before still loads",
    "gives-up": "a movie Ruffle cannot play (its error screen)",
}
# What the full run draws each play from; a page is a page or a page after a movie by what came before.
WEIGHTS = {"kept": 30, "other-site": 20, "page": 25, "interrupting": 15, "gives-up": 5}
# The quick run: a few of each, a movie that plays after the one Ruffle gave up on.
QUICK = ["kept", "page", "kept", "other-site", "page", "page", "interrupting", "other-site", "interrupting",
         "gives-up", "kept"]


# One play: its number, kind, milliseconds from Enter to shown (None: never
# showed), what the bench noted, the site of its movie or page, and whether a
# movie was played.
Play = collections.namedtuple("Play", "number kind ms note site movie")


def page_body(colour):
    return ("<!DOCTYPE html><html><body style='margin:0;background:#%s'></body></html>" % colour).encode()


class Sites:
    """Every loopback origin's server, answering from one table and one record
    of requests: the video pages (/show/N.html, whose player address the bench
    sets before it types the page's address), movies and pages of any colour,
    the movie Ruffle gives up on, the tutorial movie and the notice page."""

    def __init__(self):
        self.shows = {}
        self.log = []  # (monotonic time, "host:port", path with query)
        self.lock = threading.Lock()
        self.movies = {}
        with open(GIVES_UP, "rb") as f:
            self.gives_up = f.read()
        self.servers = []
        for host, port in sorted(set(ORIGINS + [PAGES, NOTICE])):
            self.servers.append(desktop.LoopbackServer((host, port), self.handler("%s:%d" % (host, port))))
        for server in self.servers:
            threading.Thread(target=server.serve_forever, daemon=True).start()

    def handler(self, origin):
        sites = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with sites.lock:
                    sites.log.append((time.monotonic(), origin, self.path))
                    asked = sum(1 for _, o, p in sites.log if o == origin and p == self.path)
                route = sites.route(self.path)
                if route is None:
                    self.send_error(404)
                    return
                ctype, body = route
                # A movie to be interrupted: the answer to its hold-th request waits.
                hold = re.search(r"[?&]hold=(\d)", self.path)
                if hold and asked == int(hold.group(1)):
                    time.sleep(HOLD)
                try:
                    self.send_response(200)
                    self.send_header("Content-Type", ctype)
                    self.send_header("Content-Length", str(len(body)))
                    self.send_header("Cache-Control", "no-store")
                    self.end_headers()
                    self.wfile.write(body)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the program gave up on it, as it should for an interrupted load

            def log_message(self, *_):
                pass

        return Handler

    def route(self, address):
        path = address.split("?")[0]
        m = re.fullmatch(r"/show/(\d+)\.html", path)
        if m and int(m.group(1)) in self.shows:
            return "text/html", ("<param name='movie' value=\"%s;autoplay=0\">" % self.shows[int(m.group(1))]).encode()
        m = re.fullmatch(r"/movie/([0-9A-F]{6})\.swf", path) or re.fullmatch(r"/player\.php/sid/[^/]+/v\.swf()", path)
        if m:
            colour = m.group(1) or START
            with self.lock:
                if colour not in self.movies:
                    self.movies[colour] = make_swf.movie(colour, 680, 460)
                return FLASH, self.movies[colour]
        m = re.fullmatch(r"/page/([0-9A-F]{6})\.html", path)
        if m:
            return "text/html", page_body(m.group(1))
        if path == "/gives-up.swf":
            return FLASH, self.gives_up
        if path == "/notice.html":
            return "text/html; charset=utf-8", NOTICE_PAGE
        return None

    def asked(self, origin, path):
        """How many times the path (with its query) was asked of the origin."""
        with self.lock:
            return sum(1 for _, o, p in self.log if o == origin and p == path)

    def stop(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()


class ProgramEnded(Exception):
    pass


class Bench:
    def __init__(self, args, sites, screen):
        self.args = args
        self.sites = sites
        self.screen = screen
        self.serial = 0  # addresses made so far: picks each one's colour
        self.results = []  # Plays
        self.last_movie_origin = ORIGINS[0]  # the tutorial movie's
        self.last_was_movie = True
        self.interrupts = 0
        self.program = None
        self.origin = None
        self.log_offset = 0
        self.play_began = time.monotonic()

    # --- the program -------------------------------------------------------------

    def start(self):
        self.log = open(self.args.log, "wb")
        self.program = subprocess.Popen([self.args.telvoro], stdout=self.log, stderr=subprocess.STDOUT,
                                        env=dict(os.environ, LC_ALL="C"))
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            self.alive()
            origin = flash_test.client_origin(self.program.pid)
            if origin:
                self.origin = origin
                break
            time.sleep(0.05)
        else:
            raise ProgramEnded("no window within 30 s")
        if self.wait_for(("colour", START), time.monotonic() + 45) is None:
            self.evidence(0, "start")
            raise ProgramEnded("the tutorial movie never showed within 45 s")

    def alive(self):
        if self.program.poll() is not None:
            raise ProgramEnded("the program ended (status %s)" % self.program.returncode)

    def stop(self):
        if self.program and self.program.poll() is None:
            self.program.terminate()
            try:
                self.program.wait(10)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait()
        if self.program:
            self.log.close()

    # --- seeing ------------------------------------------------------------------

    def point(self, x, y):
        return self.origin[0] + x, self.origin[1] + y

    def panel(self):
        """Ruffle's error screen: white text on a red to orange ground over the player."""
        if not is_panel_ground(self.screen.pixel(*self.point(*PANEL_CORNER))):
            return False
        grid = self.screen.sample([self.point(x, y) for x, y in PANEL_GRID])
        return sum(map(is_panel_ground, grid)) >= 0.8 * len(grid)

    def wait_for(self, expect, deadline):
        """When the player showed what was expected, or None by the deadline."""
        checked = time.monotonic()
        while True:
            now = time.monotonic()
            if expect[0] == "panel":
                if self.panel():
                    return now
            elif desktop.close(self.screen.pixel(*self.point(*POINT)), expect[1], flash_test.FLAT):
                return now
            if now > deadline:
                return None
            if now - checked > 0.25:
                self.alive()
                checked = now
            time.sleep(0.004)

    def evidence(self, number, kind):
        """The screen, what the program said and what the servers were asked since
        the play began, beside the output."""
        name = os.path.join(self.args.out, "play-%04d-%s" % (number, kind))
        desktop.screenshot(name + ".png")
        self.log.flush()
        with open(self.args.log, "rb") as f:
            f.seek(self.log_offset)
            with open(name + ".log", "wb") as out:
                out.write(f.read())
        with open(name + ".requests", "w") as out:
            with self.sites.lock:
                out.writelines("%.3f %s %s\n" % (t - self.play_began, o, p) for t, o, p in self.sites.log
                               if t >= self.play_began)
        if self.args.stacks:
            desktop.save_stacks(self.program.pid, name + ".stacks")
        return os.path.basename(name)

    def dismiss_tutorial(self):
        """Closes the tutorial window, which hides the main window, and finds the main window again."""
        tutorial = desktop.windows_named("^图文教程$")
        if not tutorial:
            return False
        desktop.click_client(tutorial[0], 80, 315)  # 我 知 道 了
        deadline = time.monotonic() + 15
        while desktop.windows_named("^图文教程$") and time.monotonic() < deadline:
            time.sleep(0.1)
        self.origin = None
        while self.origin is None and time.monotonic() < deadline:
            self.alive()
            self.origin = flash_test.client_origin(self.program.pid)
            time.sleep(0.1)
        if self.origin is None:
            raise ProgramEnded("the main window did not come back after the tutorial window")
        return True

    # --- playing -----------------------------------------------------------------

    def address(self, what, origin, hold=0):
        """A new video page whose player address is a movie (colour, or the one
        Ruffle gives up on) or a page of the given origin: the page's address,
        the player address, and what the player shows for it."""
        self.serial += 1
        colour = PALETTE[self.serial % len(PALETTE)]
        base = "http://%s:%d" % origin
        query = "?n=%d%s" % (self.serial, "&hold=%d" % hold if hold else "")
        if what == "gives-up":
            player, expect = base + "/gives-up.swf" + query, ("panel",)
        elif what == "page":
            player, expect = base + "/page/%s.html" % colour + query, ("colour", colour)
        else:
            player, expect = base + "/movie/%s.swf" % colour + query, ("colour", colour)
        self.sites.shows[self.serial] = player
        return "http://%s:%d/show/%d.html" % (PAGES + (self.serial,)), player, expect

    def enter(self, address):
        """Types the address into the box and presses Enter: the moment of the Enter."""
        return ruffle.enter(self.origin, address)

    def play(self, kind, rng):
        number = len(self.results) + 1
        self.log_offset = os.path.getsize(self.args.log)
        self.play_began = time.monotonic()
        note = ""
        if kind == "page":
            kind = "page-after-movie" if self.last_was_movie else "page"
            origin, what = rng.choice(ORIGINS), "page"
        elif kind == "kept":
            origin, what = self.last_movie_origin, "movie"
        elif kind == "other-site":
            origin, what = rng.choice([o for o in ORIGINS if o != self.last_movie_origin]), "movie"
        elif kind == "gives-up":
            origin, what = rng.choice(ORIGINS), "gives-up"
        else:  # interrupting: first a movie whose answer is held, to be interrupted while it loads
            self.interrupts += 1
            hold = 1 + self.interrupts % 2  # the view's own request, or Ruffle's fetch of the movie
            first_origin = rng.choice(ORIGINS)
            page, player, _ = self.address("movie", first_origin, hold)
            self.enter(page)
            origin_text, held = "%s:%d" % first_origin, "/" + player.split("/", 3)[3]
            deadline = time.monotonic() + self.args.timeout
            while self.sites.asked(origin_text, held) < hold and time.monotonic() < deadline:
                self.alive()
                time.sleep(0.01)
            if self.sites.asked(origin_text, held) < hold:
                note = "the movie to interrupt, %s, was asked for %d times, not %d" % (
                    player, self.sites.asked(origin_text, held), hold)
            origin, what = rng.choice(ORIGINS), "movie"
        page, player, expect = self.address(what, origin)
        t0 = self.enter(page)
        shown = self.wait_for(expect, t0 + self.args.timeout)
        if what != "page":
            self.last_movie_origin = origin
        self.last_was_movie = what != "page"
        if shown is None:
            notes = [note]
            if what != "page":
                asked = self.sites.asked("%s:%d" % origin, "/" + player.split("/", 3)[3])
                notes.append("its movie asked for %d time%s" % (asked, "" if asked == 1 else "s"))
            notes.append(self.evidence(number, kind))
            if self.dismiss_tutorial():
                notes.append("the tutorial window came up (no player address found), closed")
            note = "; ".join(filter(None, notes))
        if note:
            print("  play %d (%s, %s): %s%s" % (number, kind, player, "never showed within %.0f s: " % self.args.timeout
                                                if shown is None else "", note), flush=True)
        self.results.append(Play(number, kind, None if shown is None else (shown - t0) * 1000, note, origin,
                                 what != "page"))
        time.sleep(self.args.pause)


def is_panel_ground(colour):
    return int(colour[0:2], 16) >= 200 and int(colour[4:6], 16) <= 120


def spoiler(results, play):
    """The play of the movie Ruffle gave up on whose player page may still
    have been the one kept for this play's movie, or None: the kept page is
    the last movie's, and a movie shown since had a page of its own or
    showed in that one."""
    for earlier in reversed(results[:play.number - 1]):
        if earlier.kind == "gives-up" and earlier.site == play.site:
            return earlier
        if earlier.movie and earlier.ms is not None:
            return None
    return None


def report(bench, seconds, failure):
    results = bench.results
    never = [r for r in results if r.ms is None]
    spoiled = {r.number: spoiler(results, r) for r in never if r.movie}
    spoiled = {n: g for n, g in spoiled.items() if g}
    pages = [r.ms for r in results if r.kind in ("page", "page-after-movie") and r.ms is not None]
    page = statistics.median(pages) if pages else None
    print("%d plays in %.0f s on %d sites; never showed within %.0f s: %d (%d of them in a player page kept from "
          "a movie Ruffle gave up on); load average %.1f on %d CPUs"
          % (len(results), seconds, len(ORIGINS), bench.args.timeout, len(never), len(spoiled), os.getloadavg()[0],
             os.cpu_count()))
    print("  Enter to shown (ms); x page: the slowest against the median HTML page of the run (%s ms)"
          % ("%.0f" % page if page else "-"))
    print("  %-18s %6s %6s %8s %14s %8s %8s   %s"
          % ("kind", "plays", "never", "spoiled", "slowest", "x page", "median", ""))
    for kind in KINDS + ["all"]:
        mine = [r for r in results if kind in ("all", r.kind)]
        if not mine:
            continue
        times = [r for r in mine if r.ms is not None]
        slowest = max(times, key=lambda r: r.ms) if times else None
        print("  %-18s %6d %6d %8d %14s %8s %8s   %s"
              % (kind, len(mine), len(mine) - len(times), sum(r.number in spoiled for r in mine),
                 "%6.0f (#%d)" % (slowest.ms, slowest.number) if slowest else "-",
                 "x%.1f" % (slowest.ms / page) if slowest and page else "-",
                 "%.0f" % statistics.median([r.ms for r in times]) if times else "-", ABOUT.get(kind, "")))
    if never:
        print("never showed: " + ", ".join(
            "#%d %s on %s:%d%s" % ((r.number, r.kind) + r.site + (
                " (the kept page of #%d, which Ruffle gave up on)" % spoiled[r.number].number
                if r.number in spoiled else "",)) for r in never))
        print("their screens, logs and requests: %s/play-*" % bench.args.out)
    if failure:
        print("stall: %s after %d plays; its log: %s" % (failure, len(results), bench.args.log), file=sys.stderr)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--telvoro", required=True)
    parser.add_argument("--out", required=True, help="folder for the program's log and the never-showed plays")
    parser.add_argument("--plays", type=int, default=1000)
    parser.add_argument("--quick", action="store_true", help="a few plays of each kind; fails when any never shows")
    parser.add_argument("--seed", type=int, default=1, help="of the full run's draw of kinds and sites")
    parser.add_argument("--timeout", type=float, default=15.0, help="seconds from Enter before a play never showed")
    parser.add_argument("--pause", type=float, default=0.3, help="seconds between a play shown and the next Enter")
    parser.add_argument("--stacks", action="store_true", help="also every thread's stack when a play never shows (gdb)")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name in os.listdir(args.out):
        if name.startswith("play-"):
            os.remove(os.path.join(args.out, name))
    args.log = os.path.join(args.out, "telvoro.log")
    rng = random.Random(args.seed)
    if args.quick:
        kinds = QUICK
    else:
        kinds = rng.choices(list(WEIGHTS), weights=list(WEIGHTS.values()), k=args.plays)

    sites = Sites()
    screen = desktop.Screen()
    bench = Bench(args, sites, screen)
    failure = None
    begun = time.monotonic()
    try:
        bench.start()
        for kind in kinds:
            bench.play(kind, rng)
    except ProgramEnded as error:
        failure = str(error)
    finally:
        bench.stop()
        sites.stop()
        screen.close()
    report(bench, time.monotonic() - begun, failure)
    if failure:
        return 1
    if args.quick and any(r.ms is None for r in bench.results):
        print("stall: a play never showed in the quick run", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
