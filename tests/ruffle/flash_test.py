#!/usr/bin/env python3
"""Flash in the browser controls, on a private desktop (tests/desktop/sandbox.sh).

    flash_test.py --view PATH --artifacts DIR CASE...        (ruffle_view, one control)
    flash_test.py --telvoro PATH --artifacts DIR CASE...     (the real program; sandbox.sh --online)

Each case starts the program afresh against a loopback server made here, waits
until a screenshot shows what the case expects (the test movie's background
colour where the player is, a page's own colour, Ruffle's error panel) and
keeps the last screenshot as DIR/CASE.png. Movies are made by make_swf.py.
"""

import argparse
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import desktop  # noqa: E402
import make_swf  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
PORT = 47801            # the loopback build's Flash-player host
VICTIM = "127.0.0.2"    # another site on loopback, whose uploads an attacker's page names
OTHER_PORT = 47811      # another origin's player host
TLS_PORT = 47812        # a player host whose certificate nobody trusts
SILENT_PORT = 47813     # a player host that takes connections and never answers
NOTICE_PORT = 47803     # the loopback build's notice page
FIXTURES = os.path.join(HERE, "fixtures")
FLASH = "application/x-shockwave-flash"
# How far, in each channel, a colour on screen may be from the flat colour of
# a movie or page here.
FLAT = 6

BLUE, GREEN, ORANGE, PURPLE, TEAL = "1E90C8", "2EB85C", "E8742A", "7A3FB0", "1AA39A"
FAILURE_GROUND = "2B3138"  # the player's own page for what did not load
PAGE_PINK, WHITE, YELLOW = "F4B6C2", "FFFFFF", "F0D020"


def movie(colour, size="680x460", beacon=None, **kw):
    w, h = map(int, size.split("x"))
    return make_swf.movie(colour, w, h, beacon, **kw)


def show(address):
    """A video page whose player address (the third site's marker) is address."""
    return ("text/html", ("<param name='movie' value=\"%s;autoplay=0\">" % address).encode())


def html(body, background=WHITE):
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><style>html,body{margin:0;height:100%%;"
            "background:#%s}</style></head><body>%s</body></html>" % (background, body)).encode()


# Tells the server whether Ruffle came into the page: /beacon?ruffle=function when it did.
RUFFLE_PROBE = ("<script>addEventListener('load', function () { setTimeout(function () { fetch('/beacon?ruffle=' + "
                "typeof (window.RufflePlayer && window.RufflePlayer.newest)); }, 700); });</script>")
EMBED = ("<embed src='/movies/green.swf' type='application/x-shockwave-flash' width='320' height='240' "
         "style='position:absolute;left:40px;top:60px'>")
OBJECT = ("<object data='/movies/orange.swf' type='application/x-shockwave-flash' width='320' height='240' "
          "style='position:absolute;left:40px;top:60px'><param name='movie' value='/movies/orange.swf'></object>")

# A page that tries every document it should not get: frames of a file and of
# our Ruffle scheme (transparent while refused, so the page shows through), a
# data: frame as browsers allow, then the whole view sent to data:, file:, our
# scheme, mailto:, apt: and a blob; it reads our scheme's package metadata and
# map, and Ruffle itself. Still there at the end, it says what it got.
FRAME = "<iframe src=\"%s\" style='position:absolute;left:%dpx;top:20px;width:200px;height:150px;border:0'></iframe>"
HOSTILE_NAVIGATION = html(
    FRAME % ("file:///etc/passwd", 20) + FRAME % ("telvoro-ruffle://ruffle/ruffle.js", 240)
    + FRAME % ("data:text/html,<body style='background:%%23%s'></body>" % GREEN, 460)
    + """<script>
var red = "<body style='background:#f00'></body>";
var tops = ["data:text/html," + red, "file:///etc/passwd", "telvoro-ruffle://ruffle/ruffle.js",
            "mailto:someone@example.com", "apt:sl", URL.createObjectURL(new Blob([red], {type: "text/html"}))];
function read(name) {
  return fetch("telvoro-ruffle://ruffle/" + name).then(function (r) { return r.ok ? "ok" : "refused"; },
                                                       function () { return "refused"; });
}
function next(i) {
  if (i === tops.length) {
    Promise.all([read("package.json"), read("ruffle.js.map"), read("ruffle.js")]).then(function (got) {
      fetch("/beacon?nav=done&pkg=" + got[0] + "&map=" + got[1] + "&js=" + got[2]);
    });
    return;
  }
  if (i % 2) {
    var a = document.createElement("a");
    a.href = tops[i];
    document.body.appendChild(a);
    a.click();
  } else {
    location.href = tops[i];
  }
  setTimeout(function () { next(i + 1); }, 500);
}
addEventListener("load", function () { setTimeout(function () { next(0); }, 300); });
</script>""", PAGE_PINK)

# A page that pumps our scheme: Ruffle's files asked for with a query, then the
# WebAssembly asked for 16 times at once, then once more after those. It
# says what it got.
# Made when asked for: the package check runs some cases with the sources' Ruffle hidden.
RUFFLE_SOURCE = os.path.join(SOURCE, "node_modules/@ruffle-rs/ruffle")
SCHEME_PUMP = lambda: html("""<script>
function get(address) {
  return fetch(address).then(function (r) { return r.ok ? r.arrayBuffer().then(function () { return "ok"; }) : "refused"; },
                             function () { return "refused"; });
}
var wasm = "telvoro-ruffle://ruffle/%s";
Promise.all([get(wasm + "?1"), get("telvoro-ruffle://ruffle/ruffle.js?v=1"), get("telvoro-ruffle://page/player.js?x")])
  .then(function (queries) {
    var burst = [];
    for (var i = 0; i < 16; i++) burst.push(get(wasm));
    return Promise.all(burst).then(function (got) {
      var answered = got.filter(function (g) { return g === "ok"; }).length;
      return get(wasm).then(function (after) {
        fetch("/beacon?query=" + queries.join(",") + "&burst=" + (answered >= 1 && answered <= 4 ? "capped" : answered)
              + "&after=" + after);
      });
    });
  });
</script>""" % sorted(n for n in os.listdir(RUFFLE_SOURCE) if n.endswith(".wasm"))[0], PAGE_PINK)
# A page that brings its own copy of Ruffle and makes its player itself, with
# no <embed> of its own; Ruffle's files come from our scheme, as the settings say.
OWN_RUFFLE = html("""<div id='stage' style='position:absolute;left:40px;top:60px;width:320px;height:240px'></div>
<script src='/own/ruffle.js'></script><script>
var player = window.RufflePlayer.newest().createPlayer();
player.style.width = '320px';
player.style.height = '240px';
document.getElementById('stage').appendChild(player);
player.load('/movies/green.swf');
</script>""")
# Flash in each of eight frames of a page: Ruffle starts in a few of them only.
FRAMES = html("".join("<iframe src='/movies/green-frame.html' style='position:absolute;left:%dpx;top:%dpx;width:150px;"
                      "height:120px;border:0'></iframe>" % (20 + 165 * (i % 4), 60 + 200 * (i // 4)) for i in range(8)))
FRAME_POINTS = [(95 + 165 * (i % 4), 120 + 200 * (i // 4)) for i in range(8)]

# path -> (content type or None for no Content-Type header, body or a function that makes it)
ROUTES = {
    "/loading.html": ("text/html", html("<img src='/never.png' style='position:absolute;left:300px;top:100px;width:10px;height:10px'>", PAGE_PINK)),
    "/player/v.swf": (FLASH, movie(BLUE, beacon="/beacon")),
    "/player/wide.swf": (FLASH, movie(TEAL, size="400x400")),
    "/untyped/v.swf": (None, movie(PURPLE)),
    "/octet/v.swf": ("application/octet-stream", movie(PURPLE)),
    "/typed/v.swf": (FLASH, movie(PURPLE)),
    # The victim's (on VICTIM): a user's upload, served as the bytes it is; a
    # movie in the victim's origin would ask for the victim's secret.
    "/uploads/v.swf": ("application/octet-stream", movie(PURPLE, beacon="/secret-data")),
    # The attacker's video pages: their player address is the upload, or the
    # attacker's own redirect to it.
    "/show/victim.html": ("text/html", ("<param name='movie' value=\"http://%s:%d/uploads/v.swf;autoplay=0\">"
                                        % (VICTIM, PORT)).encode()),
    # The victim's own movie, served as Flash: in the victim's origin it may ask
    # for the victim's secret, which is why nobody else may have it played.
    "/secret/v.swf": (FLASH, movie(PURPLE, beacon="/secret-data")),
    # A video page whose player is a page that wanders off on its own, the
    # first time it is loaded, to a page of its site which, asked again, is a
    # redirect to the victim's movie (the server's /wander.html and /wandered.html).
    "/show/wander.html": ("text/html", ("<param name='movie' value=\"http://127.0.0.1:%d/wander.html;autoplay=0\">"
                                        % PORT).encode()),
    "/show/victim-redirect.html": ("text/html", ("<param name='movie' value=\"http://127.0.0.1:%d/redirect-victim"
                                                 ";autoplay=0\">" % PORT).encode()),
    "/beacon": ("text/plain", b"ok=1"),
    "/movies/green.swf": (FLASH, movie(GREEN)),
    "/movies/orange.swf": (FLASH, movie(ORANGE)),
    # A shape on its background, and a beacon again every second while it plays.
    "/movies/square.swf": (FLASH, movie(GREEN, beacon="/beacon", square=YELLOW, frames=24)),
    "/embed.html": ("text/html", html(EMBED + RUFFLE_PROBE)),
    "/hostile/scheme.html": ("text/html", SCHEME_PUMP),
    "/hostile/frames.html": ("text/html", FRAMES),
    "/own.html": ("text/html", OWN_RUFFLE),
    "/own/ruffle.js": ("text/javascript", lambda: open(os.path.join(RUFFLE_SOURCE, "ruffle.js"), "rb").read()),
    "/movies/green-frame.html": ("text/html", html("<embed src='/movies/green.swf' type='application/x-shockwave-flash' "
                                                   "width='150' height='120' style='position:absolute;left:0;top:0'>")),
    "/object.html": ("text/html", html(OBJECT)),
    # Written only where a Flash plugin shows, as swfobject and its kind decide.
    "/detect.html": ("text/html", html("<script>if (navigator.mimeTypes['application/x-shockwave-flash'] && "
                                       "navigator.plugins['Shockwave Flash']) document.write(%r); "
                                       "else document.body.style.background = '#f00';</script>" % EMBED)),
    "/frame.html": ("text/html", html("<iframe src='/embed.html' style='position:absolute;left:0;top:0;"
                                      "width:100%;height:100%;border:0'></iframe>")),
    # A page that poses as the player page: a movie of its origin after it must still get a player.
    "/hostile/navigation.html": ("text/html", HOSTILE_NAVIGATION),
    # It ticks every half second: the clock by which a movie it replaced is
    # known to be still, kept by the same web process as that movie.
    "/page.html": ("text/html", html("<p>\u4e00\u4e2a\u7f51\u9875</p><script>window.telvoroPlayer = {play: "
                                     "function () { return true; }}; var tick = 0; setInterval(function () { "
                                     "fetch('/beacon?tick=' + tick++); }, 500);</script>" + RUFFLE_PROBE, PAGE_PINK)),
    "/html/v.swf": ("text/html; charset=utf-8", html("<p>not a movie</p>", PAGE_PINK)),
    "/bad/not-a-movie.swf": (FLASH, b"<html>no movie here</html>\n" * 40),
    "/bad/empty.swf": (FLASH, b""),
    # A compressed movie whose zlib stream breaks off.
    "/bad/truncated.swf": (FLASH, b"CWS\x0a\x00\x10\x00\x00\x78\x9c" + bytes(range(200, 256)) * 3),
    # The real program: the tutorial video's player, and a video page whose
    # third-site marker gives a player address with flashvars.
    "/player.php/sid/*/v.swf": (FLASH, movie(TEAL)),
    "/show/video.html": ("text/html; charset=utf-8",
                         ("<html><body><param name='movie' value=\"http://127.0.0.1:%d/player/v.swf"
                          "?a=1&v=entered;autoplay=0\"></body></html>" % PORT).encode()),
    "/show/redirect.html": ("text/html", ("<param name='movie' value=\"http://127.0.0.1:%d/redirect;autoplay=0\">"
                                          % PORT).encode()),
    "/show/page.html": ("text/html", ("<param name='movie' value=\"http://127.0.0.1:%d/page.html;autoplay=0\">" % PORT).encode()),
    "/show/square.html": ("text/html", ("<param name='movie' value=\"http://127.0.0.1:%d/movies/square.swf?v=square"
                                        ";autoplay=0\">" % PORT).encode()),
    "/show/green.html": ("text/html", ("<param name='movie' value=\"http://127.0.0.1:%d/movies/green.swf;autoplay=0\">"
                                       % PORT).encode()),
    "/show/other.html": ("text/html", ("<param name='movie' value=\"http://127.0.0.1:%d/movies/orange.swf;autoplay=0\">"
                                       % OTHER_PORT).encode()),
    "/show/broken.html": ("text/html", ("<param name='movie' value=\"http://127.0.0.1:%d/bad/not-a-movie.swf;autoplay=0\">"
                                        % OTHER_PORT).encode()),
    "/show/after-broken.html": ("text/html", ("<param name='movie' value=\"http://127.0.0.1:%d/typed/v.swf?v=2;autoplay=0\">"
                                              % OTHER_PORT).encode()),
    "/show/purple.html": ("text/html", ("<param name='movie' value=\"http://127.0.0.1:%d/typed/v.swf?v=3;autoplay=0\">"
                                        % PORT).encode()),
    # Players that cannot load, one for each way a load fails.
    "/show/nowhere.html": show("http://nowhere.invalid/v.swf"),
    "/show/refused.html": show("http://127.0.0.1:64999/refused.swf"),
    "/show/port9.html": show("http://127.0.0.1:9/v.swf"),
    "/show/tls.html": show("https://127.0.0.1:%d/v.swf" % TLS_PORT),
    "/show/silent.html": show("http://127.0.0.1:%d/v.swf" % SILENT_PORT),
    # A movie of Ruffle's own tests that Ruffle's web build gives up on.
    "/fixtures/gives-up.swf": (FLASH, open(os.path.join(FIXTURES, "gives_up.swf"), "rb").read()),
    "/show/gives-up.html": show("http://127.0.0.1:%d/fixtures/gives-up.swf" % PORT),
    "/show/after-gives-up.html": show("http://127.0.0.1:%d/typed/v.swf?v=after" % PORT),
    # A movie whose player's fetch (the second request) never gets an answer,
    # and a page whose first request never does: as WebKit and Ruffle now and
    # then leave a play waiting. Asked again, both answer.
    "/show/stalled-movie.html": show("http://127.0.0.1:%d/stall-second/v.swf" % PORT),
    "/show/stalled-page.html": show("http://127.0.0.1:%d/stall-first/page.html" % PORT),
    "/stall-second/v.swf": (FLASH, movie(ORANGE)),
    "/stall-first/page.html": ("text/html", html("", PAGE_PINK)),
    # A first page that opens a dialog while it still loads.
    "/dialog.html": ("text/html", html("<script>alert('\u4f60\u597d');</script>"
                                       "<img src='/never.png' style='width:10px;height:10px'>", PAGE_PINK)),
}


class Case:
    def __init__(self, address, expect=(), beacon=None, env=None, panel=False, missing_ruffle=False,
                 no_movie_fetch=False, sandboxed=False, enter=None, enter_early=False, steps=(), crash=False,
                 refused=None, no_handover=False, wander=False, stale_rounds=0, frames=0, failure=False,
                 failures=False, start_refused=False, kill_while_loading=False, loaded_again=0):
        self.address = address          # path on the loopback server
        self.expect = list(expect)      # (x, y, colour) in the control's client coordinates
        self.beacon = beacon            # query the test movie's beacon must send
        self.env = env or {}
        self.panel = panel              # Ruffle's error panel instead of a movie
        self.missing_ruffle = missing_ruffle
        self.no_movie_fetch = no_movie_fetch
        self.sandboxed = sandboxed      # the web process must run under bwrap
        self.enter = enter              # telvoro: page address typed into the box before Enter
        self.enter_early = enter_early  # Enter while the start-up player still loads
        self.steps = list(steps)        # telvoro: (page path, colour or None for Ruffle's panel, beacon) in turn
        self.crash = crash              # telvoro: then the web process is killed
        self.refused = refused          # (host, path): its answer must not become a player page
        self.no_handover = no_handover  # no address may be handed to xdg-open
        self.wander = wander            # telvoro: the entered player page wanders off, then its process is killed
        self.stale_rounds = stale_rounds  # telvoro: rounds of a movie, a page, another movie, watched for old frames
        self.frames = frames            # the frames of FRAMES that must show their movie, the others white
        self.failure = failure          # the player's page for what did not load, instead of colours
        self.failures = failures        # telvoro: every way a load fails, each after a movie (FAILURE_KINDS)
        self.start_refused = start_refused  # telvoro: the player host refuses connections from the start
        self.kill_while_loading = kill_while_loading  # the web process is killed while the first answer is awaited
        self.loaded_again = loaded_again  # plays the program must have loaded again itself, having seen nothing


C_LOCALE = {"LC_ALL": "C", "LANG": "C", "LANGUAGE": ""}
FULL = lambda colour: [(12, 12, colour), (340, 230, colour), (668, 448, colour)]  # noqa: E731

CASES = {
    # A player address serving Flash fills the control with Ruffle, at once,
    # with its query as flashvars, in any process locale.
    "movie": Case("/player/v.swf?a=1&v=tok%20en", FULL(BLUE), beacon="v=tok%20en", env=C_LOCALE,
                  sandboxed=True),
    "movie-utf8-locale": Case("/player/v.swf?v=x", FULL(BLUE), beacon="v=x", env={"LC_ALL": "C.UTF-8"}),
    # Outside the stage of another shape the movie's background still fills the control.
    "movie-other-shape": Case("/player/wide.swf", FULL(TEAL)),
    "redirected": Case("/redirect", FULL(BLUE), beacon="v=moved"),
    # A movie's bytes served as no type or as bytes are no movie, whatever the path.
    "untyped": Case("/untyped/v.swf", refused=("127.0.0.1", "/untyped/v.swf")),
    "octet-stream": Case("/octet/v.swf", refused=("127.0.0.1", "/octet/v.swf")),
    # Flash embedded in pages: Ruffle's polyfill, in frames too.
    "embed": Case("/embed.html", [(200, 180, GREEN), (600, 400, WHITE), (20, 20, WHITE)], beacon="ruffle=function",
                  env=C_LOCALE, sandboxed=True),
    "object": Case("/object.html", [(200, 180, ORANGE), (600, 400, WHITE)]),
    "iframe": Case("/frame.html", [(200, 180, GREEN), (600, 400, WHITE)]),
    "plugin-detected": Case("/detect.html", [(200, 180, GREEN), (600, 400, WHITE)]),
    # A page cannot make the program pump Ruffle's files: no queries, a few
    # streams of a file at once, room again once they are done.
    "scheme-pump": Case("/hostile/scheme.html", [(340, 230, PAGE_PINK)],
                        beacon="query=refused,refused,refused&burst=capped&after=ok"),
    # A page's own Ruffle plays, its WebAssembly fetched from our scheme for the page's origin.
    "own-ruffle": Case("/own.html", [(200, 180, GREEN), (600, 400, WHITE)]),
    # Eight frames of Flash: four players, the rest nothing.
    "ruffle-cap": Case("/hostile/frames.html", frames=4),
    # Not Flash: a page.
    # Ruffle comes into pages that hold Flash, and only into those.
    "page": Case("/page.html", FULL(PAGE_PINK), beacon="ruffle=undefined", no_movie_fetch=True),
    # A first page that never finishes loading (its picture never comes) is drawn all the same.
    "page-still-loading": Case("/loading.html", FULL(PAGE_PINK)),
    "html-at-swf-path": Case("/html/v.swf", FULL(PAGE_PINK)),
    # Documents a page must not get, in its frames or in place of itself.
    "hostile-navigation": Case("/hostile/navigation.html",
                               [(120, 95, PAGE_PINK), (340, 95, PAGE_PINK), (560, 95, GREEN), (340, 300, PAGE_PINK),
                                (668, 448, PAGE_PINK)],
                               beacon="nav=done&pkg=refused&map=refused&js=ok", no_handover=True),
    # Broken movies: Ruffle's own panel, the program lives on.
    "not-a-movie": Case("/bad/not-a-movie.swf", panel=True),
    "empty": Case("/bad/empty.swf", panel=True),
    "truncated": Case("/bad/truncated.swf", panel=True),
    # No Ruffle: the address loads as it is, one line says where Ruffle was looked for.
    "no-ruffle": Case("/player/v.swf?v=1", env={"TELVORO_RUFFLE_DIR": "/nonexistent/ruffle"},
                      missing_ruffle=True),
    # A first view draws nothing until its first page; each way out of that
    # wait shows on screen: a load that fails (the player's own page saying
    # so), a dialog of a page still loading, a web process that ended (the
    # address comes back).
    "held-failed": Case("http://127.0.0.1:64999/refused.swf", failure=True),
    "held-dialog": Case("/dialog.html", [(20, 440, "7B7A7A"), (340, 200, "F6F5F4")]),
    "held-process-ended": Case("/stall-first/page.html", FULL(PAGE_PINK), kill_while_loading=True),
    # The real program: the tutorial video's player at start, then a page typed
    # into the box and Enter.
    "telvoro-start": Case(None, [(340, 250, TEAL), (668, 448, TEAL)], env=C_LOCALE, sandboxed=True),
    "telvoro-enter": Case(None, [(340, 250, BLUE), (668, 448, BLUE)], beacon="v=entered", env=C_LOCALE,
                          enter="/show/video.html"),
    # The newer address wins over the start-up player whose answer came meanwhile.
    "telvoro-enter-early": Case(None, [(340, 250, BLUE), (668, 448, BLUE)], beacon="v=entered",
                                enter="/show/video.html", enter_early=True),
    # Movies and pages in turn: a movie of the same origin plays in the player
    # page already there (its address, flashvars and beacon its own), also one
    # reached through a redirect, and one drawn with a shape; a page after a
    # movie, which stops the movie; a movie after a page, in the player page kept
    # aside; another origin's movie, a movie after Ruffle's error panel; then a
    # crashed web process brings back the last movie.
    "telvoro-movies": Case(None, [(340, 250, PURPLE), (668, 448, PURPLE)], env=C_LOCALE, crash=True, steps=[
        ("/show/video.html", BLUE, "v=entered"),
        ("/show/redirect.html", BLUE, "v=moved"),
        ("/show/square.html", [(340, 250, YELLOW), (20, 100, GREEN), (668, 448, GREEN)], "v=square"),
        ("/show/page.html", PAGE_PINK, "ruffle=undefined", "v=square"),
        ("/show/green.html", GREEN, None),
        ("/show/other.html", ORANGE, None),
        ("/show/broken.html", None, None),
        ("/show/after-broken.html", PURPLE, None),
    ]),
    # An attacker's video page names another site's upload as its player: it
    # never runs as a movie in that site's origin, and that site hears nothing from it.
    "telvoro-victim-upload": Case(None, enter="/show/victim.html", refused=(VICTIM, "/uploads/v.swf")),
    "telvoro-victim-upload-redirect": Case(None, enter="/show/victim-redirect.html", refused=(VICTIM, "/uploads/v.swf")),
    # A crashed web process brings back the address the program gave, not the
    # one its page went on to (which would have become a movie of the victim's).
    "telvoro-crash-wandered": Case(None, enter="/show/wander.html", wander=True),
    # A crashed web process while a page is on show and a player page is kept
    # aside: the page comes back, the movie behind it does not; the next movie plays.
    # A player page brought back for a new movie shows nothing of the movie
    # it played before: from Enter until the new movie is drawn, the player
    # shows the page, its plain background or the new movie, never the old one.
    "telvoro-no-stale-frame": Case(None, stale_rounds=3),
    "telvoro-crash-aside": Case(None, [(340, 250, GREEN)], env=C_LOCALE, crash=True, steps=[
        ("/show/video.html", BLUE, "v=entered"),
        ("/show/page.html", PAGE_PINK, "ruffle=undefined"),
    ]),
    # Every way a player fails to load is shown, in place of the movie before it.
    "telvoro-failures": Case(None, failures=True),
    # The start-up's player, its host refusing: the first view, still holding
    # its drawing, shows why.
    "telvoro-start-refused": Case(None, failure=True, start_refused=True),
    # Ruffle gives up on a movie of the kept player page: its error screen
    # shows, and the next movie of that origin plays all the same.
    "telvoro-gives-up": Case(None, [(340, 250, PURPLE), (668, 448, PURPLE)], steps=[
        ("/show/gives-up.html", None, None),
        ("/show/after-gives-up.html", PURPLE, None),
    ]),
    # A play that waits for ever (its movie never fetched by the player, its
    # page never answered) is loaded again by the program, once, and shows.
    "telvoro-stalled-movie": Case(None, [(340, 250, ORANGE)], loaded_again=1, steps=[
        ("/show/stalled-movie.html", ORANGE, None),
    ]),
    "telvoro-stalled-page": Case(None, [(340, 250, PAGE_PINK)], loaded_again=1, steps=[
        ("/show/stalled-page.html", PAGE_PINK, None),
    ]),
}

# (what fails, the video page entered or None for a web process that ends
# twice, seconds from Enter within which the player must say so, the heading a
# screen reader reads on its page: each kind's own)
FAILURE_KINDS = [
    ("a name that does not resolve", "/show/nowhere.html", 10, "找不到播放器的服务器"),
    ("a refused connection", "/show/refused.html", 10, "播放器的服务器拒绝了连接"),
    ("a port browsers never connect to", "/show/port9.html", 10, "不能连接到这个端口"),
    ("a certificate nobody trusts", "/show/tls.html", 10, "无法建立安全连接"),
    # Loaded again once after 8 s, then shown as timed out 16 s later.
    ("a server that never answers", "/show/silent.html", 35, "播放器的服务器没有回应"),
    ("a web process that ends twice", None, 10, "播放器意外退出了"),
]


# Where the server's redirects go.
REDIRECTS = {"/redirect": "/player/v.swf?v=moved",
             "/redirect-victim": "http://%s:%d/uploads/v.swf" % (VICTIM, PORT),
             "/redirect-victim-movie": "http://%s:%d/secret/v.swf" % (VICTIM, PORT)}


# The plays that stall: the request (by its path's start) that gets no answer,
# counted from the first.
STALLS = {"/stall-second/": 2, "/stall-first/": 1}


def stalled(server):
    """Whether a play's request is being held unanswered."""
    seen = server.seen()
    return any(sum(r.startswith(start) for r in seen) >= n for start, n in STALLS.items())


def answer(server, request):
    """The answers beyond ROUTES: plays that stall, a picture that never
    ends, a page that wanders off the first time, redirects, and one movie
    for every sid of the player path."""
    path = request.path.split("?")[0]
    asked = server.seen().count(request.path)
    if any(path.startswith(start) and asked == n for start, n in STALLS.items()):
        time.sleep(120)  # no answer while the test runs
        return desktop.ANSWERED
    if path == "/never.png":
        # A few bytes of a picture whose rest never comes, while the test runs.
        server.send(request, ("image/png", b"\x89PNG\r\n\x1a\n"), length=100000)
        server.hold(request, 300)
        return desktop.ANSWERED
    if path == "/wander.html":
        script = "<script>setTimeout(function () { location.href = '/wandered.html'; }, 300);</script>"
        return ("text/html", html(script if server.seen().count(path) == 1 else "", PAGE_PINK))
    if path == "/wandered.html":
        if server.seen().count(path) == 1:
            return ("text/html", html("", WHITE))
        path = "/redirect-victim-movie"
    if path in REDIRECTS:
        return (None, b"", 302, [("Location", REDIRECTS[path])])
    return server.pages.get(re.sub(r"^/player\.php/sid/[^/]+/", "/player.php/sid/*/", path))


def serve(port=None, host="127.0.0.1", tls=False):
    """The test's server on host:port (PORT unless told), answering from
    ROUTES as they are now; with tls, HTTPS with a certificate of the tests'
    own authority, which nobody trusts."""
    testdata = os.path.join(SOURCE, "web", "testdata")
    certificate = (os.path.join(testdata, "server.pem"), os.path.join(testdata, "server.key"))
    return desktop.Server(PORT if port is None else port, ROUTES, hook=answer, host=host,
                          tls=certificate if tls else None)


def pixels(path, points):
    """The colours, as RRGGBB, at points of a screenshot."""
    fmt = ";".join("%%[fx:int(255*p{%d,%d}.%s+0.5)]" % (x, y, c) for x, y in points for c in "rgb")
    values = list(map(int, desktop.run("convert", path, "-format", fmt, "info:").split(";")))
    return ["%02X%02X%02X" % tuple(values[i:i + 3]) for i in range(0, len(values), 3)]


def client_origin(pid):
    """Root coordinates of the client area of the program's largest visible
    window, and its id; None while it has none."""
    best = None
    for wid in desktop.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False).split():
        try:
            x, y, w, h = desktop.geometry(wid)
        except desktop.CommandFailed:
            continue  # gone meanwhile
        if best is None or w * h > best[0]:
            best = (w * h, x, y, wid)
    return best[1:] if best else None


def panel_missing(shot, x0, y0):
    """Ruffle's panel: white text on a red to orange ground, in place of the movie."""
    grid = pixels(shot, [(x0 + x, y0 + y) for x in range(20, 680, 40) for y in range(20, 460, 40)])
    ground = [c for c in grid if int(c[0:2], 16) >= 200 and int(c[4:6], 16) <= 120]
    if len(ground) < 0.8 * len(grid):
        return "no error panel: the control shows %s" % sorted(set(grid))
    return None


def failure_page_missing(shot, x0, y0):
    """The player's page for what did not load: its dark ground over the
    control (not one flat colour of a page, nor the movie before it), and its
    light words in the middle."""
    grid = pixels(shot, [(x0 + x, y0 + y) for x in range(20, 680, 60) for y in range(60, 460, 50)])
    ground = [c for c in grid if desktop.close(c, FAILURE_GROUND, 10)]
    if len(ground) < 0.7 * len(grid):
        return "no failure page: the control shows %s" % sorted(set(grid))
    band = desktop.run("convert", shot, "-crop", "640x130+%d+%d" % (x0 + 20, y0 + 165), "+repage",
                       "-colorspace", "Gray", "-format", "%[fx:maxima]", "info:")
    if float(band) < 0.7:
        return "the failure page says nothing: its brightest word pixel is %s" % band
    return None


def wait_for(what, predicate, program, seconds=30, interval=0.1):
    """None once predicate() holds, else why not: the program's crash, or
    the time running out."""
    try:
        desktop.wait_until(what, lambda: program.crashed() or predicate(), seconds, interval)
    except desktop.Timeout as timeout:
        return str(timeout)
    return program.crashed()


def wait_for_failure_page(program, origin, shot, seconds):
    """Seconds until the failure page showed, or a failure message."""
    screen = desktop.Screen()
    point = (origin[0] + 340, origin[1] + 420)  # below its words
    start = time.monotonic()
    try:
        problem = wait_for("the failure page", lambda: desktop.close(screen.pixel(*point), FAILURE_GROUND, 10),
                           program, seconds, 0.01)
        shown = time.monotonic() - start
    finally:
        screen.close()
    desktop.screenshot(shot)
    missing = failure_page_missing(shot, *origin[:2])
    if problem:
        return program.crashed() or "no failure page within %d s: %s" % (seconds, missing)
    return missing or shown


def wait_for_colour(program, origin, colour, seconds=40):
    """None once the middle of the player shows colour, or a failure message."""
    screen = desktop.Screen()
    point = (origin[0] + 340, origin[1] + 250)
    try:
        problem = wait_for(colour, lambda: desktop.close(screen.pixel(*point), colour, FLAT), program, seconds, 0.05)
    finally:
        screen.close()
    if problem:
        return program.crashed() or "%s never showed; processes: %s" % (colour, describe(program))
    return None


def check_failures(args, program, origin, server, shot):
    """Each way a load fails, after a movie: the player's page saying so, in
    place of the movie, within the kind's bound from Enter, with the kind's
    heading as a screen reader reads it. Prints how long each took."""
    base = "http://127.0.0.1:%d" % PORT
    tls, silent = serve(TLS_PORT, tls=True), desktop.StallingServer(SILENT_PORT)
    failures = []
    try:
        for what, path, seconds, heading in FAILURE_KINDS:
            desktop.enter_address(origin[2], base + "/show/video.html")
            problem = wait_for_colour(program, origin, BLUE)
            if problem:
                return failures + ["%s: the movie before it: %s" % (what, problem)]
            if path:
                desktop.enter_address(origin[2], base + path)
            else:
                # The first end loads the movie again (asked for twice: its answer, the player's fetch).
                movie = lambda: server.seen().count("/player/v.swf?a=1&v=entered")  # noqa: E731
                before = movie()
                program.kill_web_processes()
                try:
                    desktop.wait_until("the movie loaded again", lambda: movie() >= before + 2, 30)
                except desktop.Timeout as e:
                    return failures + ["%s: %s; requests %s" % (what, e, server.seen())]
                problem = wait_for_colour(program, origin, BLUE)
                if problem:
                    return failures + ["%s: the movie after the first end: %s" % (what, problem)]
                program.kill_web_processes()
            shown = wait_for_failure_page(program, origin, shot, seconds)
            if not isinstance(shown, str):
                # The page is on screen; its words reach the tree a moment later.
                read = []
                try:
                    desktop.wait_until("the heading %s" % heading,
                                       lambda: read.append(desktop.headings(program.process.pid)) or read[-1] == [heading],
                                       10, 0.2)
                except desktop.Timeout:
                    shown = "the headings read are %r, wanted %r" % (read[-1], [heading])
            if isinstance(shown, str):
                failures.append("%s: %s" % (what, shown))
                os.replace(shot, shot.replace(".png", "-%s.png" % what.replace(" ", "-")))
            else:
                print("    %s: shown %.2f s after %s" % (what, shown, "Enter" if path else "the second end"),
                      flush=True)
    finally:
        tls.stop()
        silent.stop()
    return failures


def describe(program):
    """The program's process tree with each process's state, for a failure
    message; the stacks of its threads go beside its log."""
    root = program.process.pid
    desktop.save_stacks(root, os.path.splitext(program.log_path)[0] + ".stacks")
    states = []
    for pid, name, _ in [(root, "program", [])] + desktop.process_tree(root):
        try:
            with open("/proc/%d/stat" % pid) as f:
                stat = f.read()
            states.append("%s(%d) %s" % (name, pid, stat[stat.rindex(")") + 2]))
        except OSError:
            pass
    return ", ".join(states)


def check_sandbox(pid):
    """Every web process of the program runs under bwrap, in a mount namespace of its own."""
    web = [(p, a) for p, name, a in desktop.process_tree(pid) if name == "WebKitWebProcess"]
    if not web:
        return "no WebKitWebProcess under the program"
    own_ns = os.readlink("/proc/%d/ns/mnt" % pid)
    for p, ancestors in web:
        if "bwrap" not in ancestors:
            return "web process %d is not under bwrap (ancestors %s)" % (p, ancestors)
        if os.readlink("/proc/%d/ns/mnt" % p) == own_ns:
            return "web process %d shares the program's mount namespace" % p
    return None


# The viewer's words for the end of its web process (ruffle_view.cpp).
VIEW_CRASH_LINE = r"^web-process-terminated [01]$"


def loaded_again(program, stalled=""):
    """How many plays (of addresses holding stalled) the program loaded again
    by itself, having seen nothing of them come on screen."""
    return len(re.findall(r"^telvoro: \S*%s\S* did not come on screen" % stalled, program.log(), re.M))


def run_steps(case, program, origin, server, other, shot):
    """Each step's page address entered in turn, each shown before the next;
    then, when the case asks, the web processes killed and the last address
    loaded again. The failures, or nothing."""
    x0, y0, _ = origin
    base = "http://127.0.0.1:%d" % PORT
    last = None
    heard = lambda query: sum(r.startswith("/beacon?" + query) for r in server.seen())  # noqa: E731
    for path, colour, beacon, *silenced in case.steps:
        for quiet in silenced:
            # The movie to be replaced sends its beacon every second, more than once.
            try:
                desktop.wait_until("two beacons", lambda: heard(quiet) >= 2, 15, 0.2)
            except desktop.Timeout:
                return ["%s: the movie sending %s was heard only %d times" % (path, quiet, heard(quiet))]
        desktop.enter_address(origin[2], base + path)
        points = colour if isinstance(colour, list) else [(340, 250, colour)]
        if case.loaded_again:
            # Whatever the stalled play waits for is in its web process: it is
            # loaded again in a fresh one, or it would stall again.
            if wait_for("the stalled request", lambda: stalled(server), program):
                return ["%s: no request stalled; requests %s" % (path, server.seen())]
            stalled_in = program.web_processes()

        def shown():
            desktop.screenshot(shot)
            if colour is None:
                drawn = not panel_missing(shot, x0, y0)
            else:
                seen = pixels(shot, [(x0 + x, y0 + y) for x, y, _ in points])
                drawn = all(desktop.close(got, want, FLAT) for got, (_, _, want) in zip(seen, points))
            return drawn and (beacon is None or "/beacon?" + beacon in server.seen() + other.seen())
        if wait_for("the step", shown, program, 60, 0.3):
            return ["%s: %s" % (path, program.crashed()
                                or "timed out waiting for %s%s; requests %s and %s; processes: %s"
                                % (colour or "Ruffle's panel", " and beacon " + beacon if beacon else "",
                                   server.seen(), other.seen(), describe(program)))]
        if case.loaded_again and stalled_in & program.web_processes():
            return ["%s: shown by the web process %s it stalled in, not a fresh one"
                    % (path, sorted(stalled_in & program.web_processes()))]
        for quiet in silenced:
            # Once replaced, it is still: over six ticks of the page that
            # replaced it (3 s of the web process's own time, a beacon a second
            # from the movie were it alive), after two ticks for a beacon on its way.
            ticks = lambda: sum(r.startswith("/beacon?tick=") for r in server.seen())  # noqa: E731
            problem = wait_for("two ticks of the page", lambda: ticks() >= 2, program)
            before = heard(quiet)
            problem = problem or wait_for("eight ticks of the page", lambda: ticks() >= 8, program)
            if problem:
                return ["%s: %s" % (path, problem)]
            if heard(quiet) != before:
                return ["%s: the movie sending %s was heard %d more times after it was replaced"
                        % (path, quiet, heard(quiet) - before)]
        last = ROUTES[path][1].decode().split('value="')[1].split('"')[0].split(";")[0]
    if not case.crash:
        return []
    path = last.split("/", 3)[3]
    requests = lambda: sum(r == "/" + path for r in server.seen() + other.seen())  # noqa: E731
    before = requests()
    # A movie is asked for twice (its own answer, then Ruffle's fetch), a page once.
    again = 1 if (ROUTES["/" + path.split("?")[0]][0] or "").startswith("text/html") else 2
    movies = lambda: [r for r in server.seen() + other.seen() if r.split("?")[0].endswith(".swf")]  # noqa: E731
    movies_before = len(movies())
    if not program.kill_web_processes():
        return ["no web process to kill"]
    try:
        desktop.wait_until("the last address played again", lambda: requests() >= before + again, 30, 0.3)
    except desktop.Timeout:
        return ["after the crash %s was not played again: %s" % (last, server.seen() + other.seen())]
    if not program.crash_lines():
        return ["after the crash the program said nothing of it: %r" % program.log()]
    if again == 1:
        # A page was on show: the player page kept aside out of sight comes
        # back with nothing. A movie entered now comes after anything the
        # crash could have loaded behind the page.
        desktop.enter_address(origin[2], base + "/show/green.html")
        problem = wait_for_colour(program, origin, GREEN)
        if problem:
            return ["after the crash, the next movie: %s" % problem]
        behind = [r for r in movies()[movies_before:] if not r.startswith("/movies/green.swf")]
        if behind:
            return ["after the crash a movie was asked for behind the page: %s" % behind]
    return []


def check_refused(case, args, program, origin, servers, shot):
    """The answer of case.refused comes once and is left alone: no player page
    fetches it again, no movie of it speaks to anyone, its colour never shows."""
    host, path = case.refused
    asked = lambda: [r for r in servers[host].seen() if r.split("?")[0] == path]  # noqa: E731
    try:
        desktop.wait_until("the request for %s" % path, asked, args.timeout, 0.2)
    except desktop.Timeout:
        return ["%s was never requested: %s" % (path, {h: s.seen() for h, s in servers.items()})]
    # The player says it has nothing to show: it made no movie of the answer,
    # and nothing is left in it that could fetch it again.
    shown = wait_for_failure_page(program, origin, shot, args.timeout)
    failures = [shown] if isinstance(shown, str) else []
    crash = program.crashed()
    if crash:
        failures.append(crash)
    if len(asked()) != 1:
        failures.append("%s was requested %d times (a player fetched it)" % (path, len(asked())))
    spoken = [r for s in servers.values() for r in s.seen() if r.startswith(("/secret-data", "/beacon"))]
    if spoken:
        failures.append("a movie spoke: %s" % spoken)
    desktop.screenshot(shot)
    x0, y0, _ = origin
    seen = pixels(shot, [(x0 + x, y0 + y) for x, y, _ in FULL(PURPLE)])
    if any(desktop.close(c, PURPLE, FLAT) for c in seen):
        failures.append("the movie's colour shows: %s" % seen)
    return failures


def check_crash_wandered(args, program, origin, server, victim, shot):
    """The player page the program gave wanders off; there its web process is
    killed. The program's own address comes back, the wandered-to one is never
    asked for again, and the victim hears nothing."""
    asked = lambda path: [r for r in server.seen() if r == path]  # noqa: E731
    x0, y0, _ = origin

    def middle_shows(colour):
        desktop.screenshot(shot)
        return desktop.close(pixels(shot, [(x0 + 340, y0 + 250)])[0], colour, FLAT)
    try:
        desktop.wait_until("the page to wander off",
                           lambda: asked("/wandered.html") and middle_shows(WHITE), args.timeout, 0.3)
    except desktop.Timeout:
        return ["the page never wandered off: %s" % server.seen()]
    if not program.kill_web_processes():
        return ["no web process to kill"]
    try:
        desktop.wait_until("the given address back", lambda: len(asked("/wander.html")) >= 2
                           and "crashed" in program.log() and middle_shows(PAGE_PINK), 30, 0.3)
    except desktop.Timeout:
        return ["after the crash the given address did not come back: %s; %r" % (server.seen(), program.log())]
    # The given page is on show; a movie entered now loads after anything the
    # crash could have loaded in its place.
    desktop.enter_address(origin[2], "http://127.0.0.1:%d/show/green.html" % PORT)
    problem = wait_for_colour(program, origin, GREEN)
    failures = ["after the crash, the next movie: %s" % problem] if problem else []
    if len(asked("/wandered.html")) != 1:
        failures.append("the address the page went to was loaded again: %s" % server.seen())
    if victim.seen():
        failures.append("the victim was asked: %s" % victim.seen())
    return failures


def check_frames(case, args, program, origin, shot):
    """case.frames of the frames of FRAMES play their movie, whichever they are;
    the others show nothing (the page's white), also a while later."""
    x0, y0, _ = origin
    points = [(x0 + x, y0 + y) for x, y in FRAME_POINTS]

    def count():
        desktop.screenshot(shot)
        seen = pixels(shot, points)
        return (sum(desktop.close(c, GREEN, FLAT) for c in seen), sum(desktop.close(c, WHITE, FLAT) for c in seen),
                seen)

    try:
        desktop.wait_until("%d frames playing" % case.frames, lambda: count()[0] >= case.frames, args.timeout, 0.5)
    except desktop.Timeout:
        pass  # counted below, after the settling time all the same
    time.sleep(args.settle)
    green, white, seen = count()
    failures = []
    if (green, white) != (case.frames, len(points) - case.frames):
        failures.append("frames showing the movie %d, white %d, wanted %d and %d: %s"
                        % (green, white, case.frames, len(points) - case.frames, seen))
    crash = program.crashed()
    if crash:
        failures.append(crash)
    return failures


def check_no_stale_frame(case, program, origin):
    """Rounds of a green movie, a page and a purple movie of the same origin,
    the player's pixel read from Enter until each step shows: the colours on
    the way must not include an earlier movie's."""
    screen = desktop.Screen()
    point = (origin[0] + 340, origin[1] + 250)
    base = "http://127.0.0.1:%d" % PORT
    steps = [("/show/green.html", GREEN, ()), ("/show/page.html", PAGE_PINK, ()),
             ("/show/purple.html", PURPLE, (GREEN,))]
    failures = []

    def reached(colour, seen):
        got = screen.pixel(*point)
        if not seen or seen[-1] != got:
            seen.append(got)
        return desktop.close(got, colour, FLAT)
    try:
        for round_ in range(case.stale_rounds):
            for path, colour, stale in steps:
                desktop.enter_address(origin[2], base + path)
                seen = []
                try:
                    desktop.wait_until(colour, lambda: reached(colour, seen), 40, 0.002)
                except desktop.Timeout:
                    return failures + ["round %d, %s: %s never showed; colours on the way %s; processes: %s"
                                       % (round_ + 1, path, colour, seen, describe(program))]
                old = [c for c in seen if any(desktop.close(c, s, FLAT) for s in stale)]
                if old:
                    failures.append("round %d, %s: an earlier movie showed on the way to %s: %s"
                                    % (round_ + 1, path, colour, seen))
                time.sleep(0.5)
    finally:
        screen.close()
    return failures


def ended_as_caused(case, program):
    """The web processes ended exactly as often as the case ended them, and
    plays were loaded again by the program exactly as often as the case
    stalled them. A play loaded again in another case is the rare stall that
    the program gets over by itself: said, not failed."""
    failures = []
    if program.crash_lines() != program.crashes_caused:
        failures.append("the web process ended %d times; the case ended %d of them %d times"
                        % (program.crash_lines(), program.crashes_caused, program.kills))
    if case.loaded_again and loaded_again(program, "/stall-") != case.loaded_again:
        failures.append("the program loaded the stalled play again %d times, not %d: %r"
                        % (loaded_again(program, "/stall-"), case.loaded_again, program.log()))
    if loaded_again(program) > case.loaded_again:
        print("    note: the program loaded a play again by itself: %r" % program.log(), flush=True)
    return failures


def notice_server(log, lifetime, page=os.path.join(SOURCE, "shell/notice/notice.html")):
    """The loopback build's notice page, served by tests/desktop/notice_server.py
    once it says it is ready; the caller ends it."""
    notice = subprocess.Popen([sys.executable, os.path.join(SOURCE, "tests/desktop/notice_server.py"),
                               "--port", str(NOTICE_PORT), "--page", page, "--log", log,
                               "--lifetime", str(lifetime)], stdout=subprocess.PIPE)
    notice.stdout.readline()
    return notice


def run_case(name, case, args, server):
    base = "http://127.0.0.1:%d" % PORT
    env = dict(os.environ, **case.env)
    prefix = os.path.join(args.artifacts, name)
    handed = prefix + ".handed-over"
    if case.no_handover:
        # An xdg-open of the test's own, first on the path, writes down what it is given.
        tools = prefix + ".tools"
        os.makedirs(tools, exist_ok=True)
        with open(os.path.join(tools, "xdg-open"), "w") as f:
            f.write("#!/bin/sh\necho \"$@\" >> '%s'\n" % handed)
        os.chmod(os.path.join(tools, "xdg-open"), 0o755)
        env["PATH"] = tools + os.pathsep + env.get("PATH", "")
    if os.path.exists(handed):
        os.remove(handed)
    shot = prefix + ".png"
    notice = bus = None
    for stale in (shot, prefix + ".notice.log"):
        if os.path.exists(stale):
            os.remove(stale)
    if case.start_refused:
        server.stop()
    if args.telvoro:
        # The program checks that it is online (a default route) and reads the notice page at start.
        notice = notice_server(prefix + ".notice.log", 120)
        if case.failures:
            # Each failure's heading is read as a screen reader reads it.
            bus = desktop.AccessibilityBus()
            env.update(desktop.WITH_ACCESSIBILITY)
        program = desktop.Program([args.telvoro], prefix + ".log", env)
    else:
        address = base + case.address if case.address.startswith("/") else case.address
        program = desktop.Program([args.view, "--console", address], prefix + ".log", env, crash_line=VIEW_CRASH_LINE)
    failures = []
    other = None
    try:
        # The other site listens before the program can be sent there.
        if case.wander:
            other = serve(host=VICTIM)
        elif case.refused and case.refused[0] != "127.0.0.1":
            other = serve(host=case.refused[0])
        deadline = time.monotonic() + args.timeout
        left = lambda: max(0, deadline - time.monotonic())  # noqa: E731
        try:
            origin = desktop.wait_until("a window", lambda: client_origin(program.process.pid), left(), 0.2)
        except desktop.Timeout:
            return ["no window appeared"]
        if case.kill_while_loading:
            try:
                desktop.wait_until("a request", server.seen, left(), 0.05)
            except desktop.Timeout:
                pass  # killed all the same: what shows then is the case's
            if not program.kill_web_processes():
                return ["no web process to kill"]
        if case.failure:
            shown = wait_for_failure_page(program, origin, shot, args.timeout)
            if isinstance(shown, str):
                return [shown]
            print("    the failure page showed %.2f s after the window" % shown, flush=True)
            return ended_as_caused(case, program)
        if case.enter or case.steps or case.stale_rounds or case.failures:
            if case.enter_early:
                try:
                    desktop.wait_until("the start-up player address", lambda: any("/v.swf" in r for r in server.seen()),
                                       left(), 0.05)
                except desktop.Timeout:
                    return ["the start-up player address was never requested; processes: %s" % describe(program)]
            else:
                # The start-up player first, so that its colour is not taken for ours.
                start = [(origin[0] + 340, origin[1] + 250)]
                try:
                    desktop.wait_until("the start-up player", lambda: desktop.screenshot(shot) and desktop.close(
                        pixels(shot, start)[0], TEAL, FLAT), left(), 0.3)
                except desktop.Timeout:
                    pass  # what the case waits for next says what is wrong
            if case.enter:
                desktop.enter_address(origin[2], base + case.enter)

        if case.stale_rounds:
            return check_no_stale_frame(case, program, origin) + ended_as_caused(case, program)
        if case.failures:
            return check_failures(args, program, origin, server, shot) + ended_as_caused(case, program)
        if case.frames:
            return check_frames(case, args, program, origin, shot) + ended_as_caused(case, program)
        if case.wander:
            return check_crash_wandered(args, program, origin, server, other, shot) + ended_as_caused(case, program)
        if case.refused:
            servers = {"127.0.0.1": server}
            if other:
                servers[case.refused[0]] = other
            return check_refused(case, args, program, origin, servers, shot) + ended_as_caused(case, program)
        x0, y0, _ = origin
        if case.steps:
            other = serve(OTHER_PORT)
            failures += run_steps(case, program, origin, server, other, shot)
            if failures:
                return failures
            deadline = time.monotonic() + args.timeout
        points = [(x0 + x, y0 + y) for x, y, _ in case.expect]
        wanted = [c for _, _, c in case.expect]
        got = []

        def expected():
            desktop.screenshot(shot)
            if case.panel:
                return not panel_missing(shot, x0, y0)
            got[:] = pixels(shot, points)
            beacon_ok = case.beacon is None or any(r == "/beacon?" + case.beacon for r in server.seen())
            return all(desktop.close(g, w, FLAT) for g, w in zip(got, wanted)) and beacon_ok

        if case.missing_ruffle:
            # With nothing to play it, the movie is bytes the player cannot show, and says so.
            shown = wait_for_failure_page(program, origin, shot, args.timeout)
            if isinstance(shown, str):
                failures.append(shown)
        elif wait_for("what the case shows", expected, program, left(), 0.5):
            crash = program.crashed()
            if crash:
                failures.append(crash)
            elif case.panel:
                failures.append("timed out: %s" % panel_missing(shot, x0, y0))
            else:
                failures.append("timed out: pixels %s, wanted %s; requests %s; processes: %s"
                                % (got, wanted, server.seen(), describe(program)))

        if not failures:
            crash = program.crashed()
            if crash:
                failures.append(crash)
        failures += ended_as_caused(case, program)
        if case.sandboxed:
            problem = check_sandbox(program.process.pid)
            if problem:
                failures.append(problem)
        if case.no_handover and os.path.exists(handed):
            with open(handed) as f:
                failures.append("handed to another program: %s" % f.read())
        if case.no_movie_fetch and any(".swf" in r for r in server.seen()):
            failures.append("a movie was fetched for a page: %s" % server.seen())
        if case.missing_ruffle:
            lines = [line for line in program.log().splitlines() if "ruffle" in line.lower()]
            if len(lines) != 1 or "/nonexistent/ruffle" not in lines[0]:
                failures.append("wanted one line naming /nonexistent/ruffle in the log, got %r" % lines)
            if not any(r.startswith("/player/v.swf") for r in server.seen()):
                failures.append("the address was not loaded: %s" % server.seen())
            if any(r.startswith("/beacon") for r in server.seen()):
                failures.append("a movie played without Ruffle?")
    finally:
        program.stop()
        if other:
            other.stop()
        if notice:
            notice.terminate()
            notice.wait()
        if bus:
            bus.stop()
    return failures


def main():
    parser = argparse.ArgumentParser()
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--view")
    group.add_argument("--telvoro")
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--settle", type=float, default=8, help="seconds given to a movie that cannot play")
    parser.add_argument("cases", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.artifacts, exist_ok=True)

    failed = 0
    for name in args.cases:
        server = serve()
        try:
            failures = run_case(name, CASES[name], args, server)
        finally:
            server.stop()
        print("%s %s%s" % ("FAIL" if failures else "ok  ", name, "".join("\n    " + f for f in failures)), flush=True)
        failed += bool(failures)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
