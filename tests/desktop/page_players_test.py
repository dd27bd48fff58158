#!/usr/bin/env python3
"""What the player shows for a video page that is none of the three sites'
own, on a private desktop: the player the page declares (an embed page, a
video file, an oEmbed answer), the failure page for a page that never came,
the tutorial window for anything else; and a page's full screen, which leaves
nothing behind.

Run inside tests/desktop/sandbox.sh --online:
  page_players_test.py TELVORO ARTIFACTS_DIR [unittest names...]

The player host and the notice page are served as in windows_test.py, the
video pages and what they declare on 127.0.0.1:47810; nothing listens on
127.0.0.1:47899.
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import windows_test as base  # noqa: E402  (its servers' ports and pages)

PROGRAM = ARTIFACTS = None
PAGES = base.PAGES
NOBODY = "http://127.0.0.1:47899/v/1.html"

FAILURE_GROUND = (0x2B, 0x31, 0x38)  # the player's page for what did not load
EMBED_COLOUR = (0xF4, 0xB6, 0xC2)
VIDEO_COLOUR = (0x20, 0xC0, 0x40)
OEMBED_COLOUR = (0xE0, 0x90, 0x20)
FULL_COLOUR = (0x90, 0x60, 0xD0)


def solid(colour, script=""):
    return desktop.html(
        "<!doctype html><html><head><meta charset='utf-8'><style>html,body{margin:0;height:100%%;"
        "background:#%02x%02x%02x}</style></head><body><div id='all' style='position:fixed;inset:0'></div>"
        "<script>%s</script></body></html>" % (colour + (script,)))


def declaring(head):
    return desktop.html("<!doctype html><html><head><meta charset='utf-8'><title>a video</title>%s</head>"
                        "<body><p>a video page</p></body></html>" % head)


# A page that takes the screen on a click, then leaves it by itself after
# LEAVE milliseconds (0: only Esc leaves; below 0: in the same click, before
# the window has taken the screen); each change is reported.
FULL_SCRIPT = """
var leave = LEAVE;
document.getElementById('all').addEventListener('click', function () {
  document.getElementById('all').requestFullscreen();
  if (leave < 0) document.exitFullscreen().catch(function () {}).then(function () { fetch('/report?left'); });
});
document.addEventListener('fullscreenchange', function () {
  var into = !!document.fullscreenElement;
  fetch('/report?' + (into ? 'in' : 'out'));
  if (into && leave) setTimeout(function () { document.exitFullscreen(); }, leave);
});
"""

PAGES_TABLE = {
    # Found by the first site's row, as before.
    "/v_show/id_XPLAYED.html": base.VIDEO_PAGES["/v_show/id_XPLAYED.html"],
    "/gone.html": ("text/html", b"<html><body>gone</body></html>", 404),
    # Each declares one player, and only that.
    "/embed-only.html": declaring('<meta name="twitter:player" content="/embed.html">'),
    "/embed.html": solid(EMBED_COLOUR),
    "/video-only.html": declaring('<meta property="og:video" content="/clip.webm">'
                                  '<meta property="og:video:type" content="video/webm">'),
    "/oembed-only.html": declaring('<link rel="alternate" type="application/json+oembed" href="/oembed.json">'),
    "/oembed.json": ("application/json", (
        '{"type":"video","version":"1.0","html":"<iframe src=\\"http://127.0.0.1:%d/embed2.html\\"></iframe>"}'
        % base.PAGES_PORT).encode()),
    "/embed2.html": solid(OEMBED_COLOUR),
    "/script-only.html": declaring('<meta name="twitter:player" content="javascript:alert(1)">'),
}
# Players of the first site's pages, found as before, that take the screen:
# left with Esc, by the page before the hint's end, by the page at once, by
# the page in the very click that asked for it.
FULL_PLAYERS = {"XFULL": solid(FULL_COLOUR, FULL_SCRIPT.replace("LEAVE", "0")),
                "XLEAVE": solid(FULL_COLOUR, FULL_SCRIPT.replace("LEAVE", "1500")),
                "XNOW": solid(FULL_COLOUR, FULL_SCRIPT.replace("LEAVE", "1")),
                "XCLICK": solid(FULL_COLOUR, FULL_SCRIPT.replace("LEAVE", "-1"))}
for sid in FULL_PLAYERS:
    PAGES_TABLE[f"/v_show/id_{sid}.html"] = desktop.html(
        '<embed name="player" value="http://127.0.0.1:%d/player.php/sid/%s/v.swf" >' % (base.PLAYER_PORT, sid))

# A WebM of one solid colour, made once per run by GStreamer.
CLIP_PIPELINE = ("videotestsrc num-buffers=30 pattern=solid-color foreground-color=0xff%02x%02x%02x ! "
                 "video/x-raw,width=320,height=240,framerate=10/1 ! vp8enc ! webmmux ! filesink location=OUT"
                 % VIDEO_COLOUR)


def make_clip():
    folder = tempfile.mkdtemp(prefix="clip-", dir=os.environ.get("SANDBOX_DIR", tempfile.gettempdir()))
    out = os.path.join(folder, "clip.webm")
    desktop.run("gst-launch-1.0", "-q", *CLIP_PIPELINE.replace("OUT", out).split())
    with open(out, "rb") as f:
        return ("video/webm", f.read())


class PagePlayers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        PAGES_TABLE["/clip.webm"] = make_clip()

    def setUp(self):
        self.player = desktop.Server(base.PLAYER_PORT, {
            f"/player.php/sid/{base.TUTORIAL_ID}/v.swf": base.PLAYER_PAGE,
            "/player.php/sid/XPLAYED/v.swf": base.PLAYER_PAGE,
            **{f"/player.php/sid/{sid}/v.swf": page for sid, page in FULL_PLAYERS.items()},
        }, hook=self.report)
        self.notice = desktop.Server(base.NOTICE_PORT, {"/notice.html": base.NOTICE_PAGE})
        self.pages = desktop.Server(base.PAGES_PORT, PAGES_TABLE, hook=self.report)
        self.program = desktop.Program([PROGRAM], os.path.join(ARTIFACTS, f"{self.name()}.log"))
        self.addCleanup(self.finish)
        self.main = desktop.window_named("^Telvoro")
        desktop.wait_until("the start-up sequence",
                           lambda: desktop.window_name(self.main).startswith("Telvoro 使用人数"), 60)
        desktop.wait_until("the tutorial player drawn", lambda: self.shows(base.PLAYER_COLOUR), 60)

    def finish(self):
        desktop.finish_test(self, self.program, (self.player, self.notice, self.pages), ARTIFACTS)

    @staticmethod
    def report(server, request):
        return (None, b"", 204) if request.path.startswith("/report") else None

    # --- helpers ---

    def name(self):
        return self.id().split(".")[-1]

    def rows(self, shot="last"):
        return desktop.client_pixels(self.main, os.path.join(ARTIFACTS, f"{self.name()}-{shot}.png"))[2]

    def shows(self, colour, middle_only=False):
        """Whether the player shows the colour: all over it, or (a video, at
        its own size on the media page's ground) in its middle."""
        rows = self.rows()
        height, width = len(rows), len(rows[0])
        points = ((width // 2, height // 2),) if middle_only else ((10, 60), (width // 2, height // 2),
                                                                   (width - 10, height - 10))
        return all(desktop.close(rows[y][x], colour) for x, y in points)

    def shows_failure(self, shot):
        """Whether the player shows its failure page: its dark ground around
        light words in the middle."""
        path = os.path.join(ARTIFACTS, f"{self.name()}-{shot}.png")
        width, height, rows = desktop.client_pixels(self.main, path)
        ground = [(10, 60), (width // 2, 70), (width // 2, height - 40), (width - 10, height - 10)]
        band = rows[height // 2 - 50:height // 2 + 50]
        return (all(desktop.close(rows[y][x], FAILURE_GROUND, 10) for x, y in ground)
                and max(sum(pixel) for row in band for pixel in row) >= 3 * 180)

    def tutorial(self):
        return desktop.window_named("^图文教程$")

    def dismiss_tutorial(self, tutorial):
        desktop.click_client(tutorial, 25 + 55, 300 + 15)  # 按钮2 我 知 道 了
        desktop.window_gone(tutorial)
        desktop.wait_until("MainWindow back", lambda: desktop.is_viewable(self.main))

    def play_found(self):
        """The first site's player, found as before: the player's colour."""
        desktop.enter_address(self.main, f"{PAGES}/v_show/id_XPLAYED.html")
        desktop.wait_until("the found player", lambda: self.shows(base.PLAYER_COLOUR), 30)

    # --- tests ---

    def test_a_page_that_never_came_shows_why_in_the_player(self):
        for case, address, reason in (("refused", NOBODY, "did not load"),
                                      ("404", f"{PAGES}/gone.html", "did not load: HTTP 404")):
            with self.subTest(case=case):
                desktop.enter_address(self.main, address)
                desktop.wait_until(f"the failure page ({case})", lambda: self.shows_failure(case), 30)
                self.assertEqual(desktop.windows_named("^图文教程$"), [], "no tutorial window")
                self.assertTrue(desktop.is_viewable(self.main))
                self.assertIn(f"telvoro: {address} {reason}", self.program.log())
                # The window takes the next address as before.
                self.play_found()
        self.assertIsNone(self.program.crashed())

    def test_no_host_or_no_usable_declaration_brings_the_tutorial_window(self):
        for text in ("nohostatall", f"{PAGES}/script-only.html"):
            with self.subTest(text=text):
                desktop.enter_address(self.main, text)
                self.dismiss_tutorial(self.tutorial())
        self.play_found()

    def test_the_player_a_page_declares_plays_in_the_window(self):
        # page, what the player loads, its colour on screen, whether the colour fills the player
        cases = (("/embed-only.html", "/embed.html", EMBED_COLOUR, True),
                 ("/video-only.html", "/clip.webm", VIDEO_COLOUR, False),
                 ("/oembed-only.html", "/embed2.html", OEMBED_COLOUR, True))
        for page, player, colour, fills in cases:
            with self.subTest(page=page):
                desktop.enter_address(self.main, PAGES + page)
                desktop.wait_until(f"the player of {page}",
                                   lambda: self.shows(colour, middle_only=not fills), 30)
                self.assertTrue(self.pages.seen(player))
                self.assertEqual(desktop.windows_named("^图文教程$"), [], "no tutorial window")
        self.assertIsNone(self.program.crashed())

    def test_leaving_full_screen_leaves_nothing_where_the_hint_was(self):
        screen = desktop.screen_size()
        # The hint's place, at the top of the screen in its middle.
        hint = [(screen[0] // 2 + dx, y) for dx in (-90, 0, 40) for y in (36, 56, 76)]
        # The window at the top of the screen, the page filling it (F11 takes
        # the bar): the hint's place on the screen lies over the page, and so
        # does its place in the window, which was the screen's size.
        desktop.run("xdotool", "windowmove", str(self.main), "300", "0")
        for how, sid in (("Esc", "XFULL"), ("the page before the hint's end", "XLEAVE"),
                         ("the page at once", "XNOW"), ("the page in the click that asked", "XCLICK")):
            with self.subTest(left_by=how):
                self.player.clear()
                desktop.enter_address(self.main, f"{PAGES}/v_show/id_{sid}.html")
                desktop.wait_until("the page", lambda: self.player.seen(f"/player.php/sid/{sid}/")
                                   and self.shows(FULL_COLOUR), 30)
                desktop.key("F11")
                desktop.wait_until("no bar", lambda: desktop.close(self.rows()[22][80], FULL_COLOUR), 10)
                before = desktop.outer_rect(self.main)
                desktop.click_client(self.main, 300, 250)
                desktop.wait_until("the page in full screen", lambda: self.player.seen("/report?in"), 20)
                if how == "Esc":
                    reader = desktop.Screen()
                    try:
                        desktop.wait_until("the hint", lambda: sum(desktop.rgb(reader.pixel(*hint[4]))) < 3 * 64,
                                           20, interval=0.02)
                    finally:
                        reader.close()
                    desktop.key("Escape")
                try:
                    desktop.wait_until("the window as it was", lambda: desktop.outer_rect(self.main) == before, 20)
                except desktop.Timeout:
                    shot = desktop.screenshot(os.path.join(ARTIFACTS, f"left-full-screen-{sid}.png"))
                    self.fail(f"the window stays at {desktop.outer_rect(self.main)}, not {before}: {shot}")
                desktop.wait_until("the page told", lambda: self.player.seen("/report?out"), 10)
                # Told once the window is back: it stays back, out of full screen.
                self.assertNotIn("_NET_WM_STATE_FULLSCREEN", desktop.net_wm_state(self.main))
                self.assertEqual(desktop.outer_rect(self.main), before)
                x, y = desktop.geometry(self.main)[:2]
                places = hint + [(x + px, y + py) for px, py in hint]

                def page_everywhere():
                    reader = desktop.Screen()
                    try:
                        return all(desktop.close(c, FULL_COLOUR) for c in reader.sample(places))
                    finally:
                        reader.close()
                try:
                    desktop.wait_until("the page where the hint was", page_everywhere, 10)
                except desktop.Timeout:
                    shot = desktop.screenshot(os.path.join(ARTIFACTS, f"after-full-screen-{sid}.png"))
                    self.fail(f"not the page where the hint was: {shot}")
                desktop.key("F11")
                desktop.wait_until("the bar", lambda: not desktop.close(self.rows()[22][80], FULL_COLOUR), 10)
        self.assertIsNone(self.program.crashed())


if __name__ == "__main__":
    PROGRAM, ARTIFACTS = sys.argv[1], sys.argv[2]
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
