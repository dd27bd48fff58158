#!/usr/bin/env python3
"""Youku's players with the real program on a private desktop whose hosts file
sends player.youku.com and v.youku.com to loopback: a video address pasted as
the site gives it today, and a page naming its video by a vcode alone, each
bring the site's HTML5 embed player on screen; a Flash player address that
answers with no movie gives way to the embed player of the same video, once
(also when that page goes back to the Flash player), shown as the page it is;
a Flash answer still plays in Ruffle.

Run inside tests/desktop/sandbox.sh --online --hosts "player.youku.com v.youku.com":
  youku_test.py TELVORO ARTIFACTS_DIR [unittest names...]

The test build points the first site's player host (the tutorial's) at
127.0.0.1:47801, the embed player at 127.0.0.1:47804 and the notice page at
127.0.0.1:47803; the video pages are on 127.0.0.1:47810, and player.youku.com
is 127.0.0.1:80.
"""

import os
import sys
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "ruffle"))
import desktop  # noqa: E402
import make_swf  # noqa: E402

PROGRAM = ARTIFACTS = None
TUTORIAL_ID = os.environ.get("TELVORO_TUTORIAL_VIDEO_ID", "XMTI5MzM0NjQ0OA")
PLAYER_PORT, NOTICE_PORT, EMBED_PORT, PAGES_PORT, YOUKU_PORT = 47801, 47803, 47804, 47810, 80
PAGES = f"http://127.0.0.1:{PAGES_PORT}"
EMBED = f"http://127.0.0.1:{EMBED_PORT}/embed/"
FLASH_PLAYER = "http://player.youku.com/player.php/sid/%s/v.swf"

GONE_COLOUR, OFFLINE_COLOUR, MOVIE_COLOUR = (0x2E, 0x8B, 0x57), (0x8B, 0x2E, 0x6A), (0xE8, 0x74, 0x2A)
# The embed players of today's addresses: a video page's own, and a vcode's.
TODAY_COLOUR, VCODE_COLOUR = (0x1F, 0x6F, 0xB4), (0xC4, 0x3B, 0x2F)
# The error page of the Flash player that the loop comes back to.
LOOP_GONE_COLOUR = (0x5A, 0x3C, 0xA0)
NOTICE_PAGE = desktop.html(
    '<html><body><h2 class="title content-title">4118</h2><span class="count">浏览12</span></body></html>')

# An embed player of the test's own: its colour, and a report of what it is
# (its address, whether it is a player page of ours) and whether its sound may
# start without a click.
EMBED_SCRIPT = """
function report(what) { fetch('/beacon?' + what); }
report('url=' + encodeURIComponent(location.href) + '&player=' + !!document.getElementById('telvoro-movie'));
var rate = 8000, n = rate / 2, wav = new Uint8Array(44 + n), view = new DataView(wav.buffer);
'RIFF????WAVEfmt '.split('').forEach(function (c, i) { wav[i] = c.charCodeAt(0); });
view.setUint32(4, 36 + n, true); view.setUint32(16, 16, true); view.setUint16(20, 1, true);
view.setUint16(22, 1, true); view.setUint32(24, rate, true); view.setUint32(28, rate, true);
view.setUint16(32, 1, true); view.setUint16(34, 8, true);
'data'.split('').forEach(function (c, i) { wav[36 + i] = c.charCodeAt(0); });
view.setUint32(40, n, true);
for (var i = 0; i < n; i++) wav[44 + i] = 128 + Math.round(60 * Math.sin(2 * Math.PI * 440 * i / rate));
var audio = new Audio(URL.createObjectURL(new Blob([wav], {type: 'audio/wav'})));
audio.play().then(function () { report('sound=' + (audio.muted ? 'muted' : 'on')); },
                  function (e) { report('sound=' + e.name); });
"""


def embed_page(colour):
    return desktop.html(
        "<!doctype html><html><head><meta charset='utf-8'><style>html,body{margin:0;height:100%%;background:#%02x%02x%02x}"
        "</style></head><body><script>%s</script></body></html>" % (*colour, EMBED_SCRIPT))


def video_page(video_id):
    """A page with the first site's marker: its player is Youku's Flash player."""
    return desktop.html('<embed name="player" value="%s" >' % (FLASH_PLAYER % video_id))


class Youku(unittest.TestCase):
    def setUp(self):
        self.player = desktop.Server(PLAYER_PORT, {
            f"/player.php/sid/{TUTORIAL_ID}/v.swf": desktop.html("<html><body style='background:#1e3c78'></body></html>")})
        self.notice = desktop.Server(NOTICE_PORT, {"/notice.html": NOTICE_PAGE})
        self.pages = desktop.Server(PAGES_PORT, {
            **{f"/{i}.html": video_page(i) for i in ("XGONE", "XMOVIE", "XOFF==", "XLOOP")},
            # A page that names its video by a vcode alone, as the site's pages do today.
            "/vcode.html": desktop.html("<script>var c = {vcode: 'XVCODE'};</script>")})
        self.embed = desktop.Server(EMBED_PORT, {
            "/embed/XGONE": embed_page(GONE_COLOUR),
            "/embed/XOFF==": embed_page(OFFLINE_COLOUR),
            "/embed/XTODAY": embed_page(TODAY_COLOUR),
            "/embed/XVCODE": embed_page(VCODE_COLOUR),
            # A hostile embed player that goes back to the Flash player, which
            # gives no movie again.
            "/embed/XLOOP": desktop.html("<script>location.href = '%s';</script>" % (FLASH_PLAYER % "XLOOP")),
        })
        self.servers = [self.player, self.notice, self.pages, self.embed]
        self.log = os.path.join(ARTIFACTS, f"{self.id().split('.')[-1]}.log")
        self.program = desktop.Program([PROGRAM], self.log)
        self.addCleanup(self.finish)
        self.main = desktop.window_named("^Telvoro")
        desktop.wait_until("the tutorial player at load",
                           lambda: self.player.seen(f"/player.php/sid/{TUTORIAL_ID}/"), 45)

    def serve_youku(self):
        """player.youku.com, from now on."""
        self.youku = desktop.Server(YOUKU_PORT, {
            # The site's answer for a player it no longer serves: its own error page.
            "/player.php/sid/XGONE/v.swf": ("text/html; charset=utf-8",
                                            "<html><body><h1>404 页面不存在</h1></body></html>".encode(), 404),
            "/player.php/sid/XMOVIE/v.swf": ("application/x-shockwave-flash",
                                             make_swf.movie("E8742A", 680, 460, None)),
            "/player.php/sid/XLOOP/v.swf": ("text/html; charset=utf-8",
                                            b"<html><body style='background:#5a3ca0'>gone</body></html>", 404),
        })
        self.servers.append(self.youku)

    def finish(self):
        desktop.finish_test(self, self.program, self.servers, ARTIFACTS)

    def shows(self, name, colour):
        """Whether the player, below the address bar, shows the colour."""
        width, height, rows = desktop.client_pixels(self.main, os.path.join(ARTIFACTS, name))
        return all(desktop.close(rows[y][x], colour)
                   for x, y in ((3, 60), (width // 2, height // 2), (width - 3, height - 3)))

    def fallbacks(self):
        return [line for line in self.program.log().splitlines() if "gave no Flash movie" in line]

    def reports(self):
        return [urllib.parse.unquote(p) for p in self.embed.seen("/beacon?")]

    def sounds(self):
        return [r for r in self.reports() if r.startswith("/beacon?sound=")]

    def test_todays_addresses_bring_the_embed_player(self):
        # A video address pasted as the site gives it today: its page does
        # not come (nothing answers on the site's secure port), its id does.
        desktop.enter_address(self.main, "https://v.youku.com/v_show/id_XTODAY.html")
        desktop.wait_until("the embed player of a pasted video address",
                           lambda: self.shows("today.png", TODAY_COLOUR), 45)
        # A page of another host that names the video by its vcode alone.
        desktop.enter_address(self.main, f"{PAGES}/vcode.html")
        desktop.wait_until("the embed player of a vcode", lambda: self.shows("vcode.png", VCODE_COLOUR), 45)
        self.assertEqual(self.pages.seen("/vcode"), ["/vcode.html"])
        self.assertEqual(self.embed.seen("/embed/"), ["/embed/XTODAY", "/embed/XVCODE"])

    def test_flash_player_gives_way_to_its_embed_player(self):
        # No connection to the site at all: nothing listens on player.youku.com.
        desktop.enter_address(self.main, f"{PAGES}/XOFF==.html")
        desktop.wait_until("the embed player without the site",
                           lambda: self.shows("offline.png", OFFLINE_COLOUR), 45)
        self.assertEqual(len(self.fallbacks()), 1, self.fallbacks())
        self.assertIn(FLASH_PLAYER % "XOFF==", self.fallbacks()[0])
        self.assertIn(f"{EMBED}XOFF==", self.fallbacks()[0])
        # It is the page itself, no player page of ours, and its sound started
        # without a click.
        url = f"/beacon?url={EMBED}XOFF==&player=false"
        desktop.wait_until("the embed page's report", lambda: url in self.reports(), 15)
        self.assertEqual(desktop.wait_until("the embed page's sound", self.sounds, 15), ["/beacon?sound=on"])

        # The Youku Flash player answers with the site's 404 page.
        self.serve_youku()
        desktop.enter_address(self.main, f"{PAGES}/XGONE.html")
        desktop.wait_until("the embed player's page", lambda: self.shows("gone.png", GONE_COLOUR), 45)
        url = f"/beacon?url={EMBED}XGONE&player=false"
        desktop.wait_until("the embed page's report", lambda: url in self.reports(), 15)
        desktop.wait_until("the embed page's sound", lambda: len(self.sounds()) == 2, 15)
        self.assertEqual(self.sounds(), ["/beacon?sound=on"] * 2)

        # A Flash answer of the same site still plays in Ruffle. It loads
        # after anything more that XGONE could have brought: there was none.
        desktop.enter_address(self.main, f"{PAGES}/XMOVIE.html")
        desktop.wait_until("the movie in Ruffle", lambda: self.shows("movie.png", MOVIE_COLOUR), 60)
        self.assertEqual([r for r in self.youku.seen("/") if "XGONE" in r], ["/player.php/sid/XGONE/v.swf"])
        self.assertEqual(self.embed.seen("/embed/"), ["/embed/XOFF==", "/embed/XGONE"])
        self.assertEqual(len(self.fallbacks()), 2, self.fallbacks())
        self.assertIn(FLASH_PLAYER % "XGONE", self.fallbacks()[1])
        self.assertIn(f"{EMBED}XGONE", self.fallbacks()[1])

        # Once: an embed player that sends the view back to the Flash player
        # is not answered with the embed player again.
        desktop.enter_address(self.main, f"{PAGES}/XLOOP.html")
        desktop.wait_until("the page's way back to the Flash player",
                           lambda: len(self.youku.seen("/player.php/sid/XLOOP/")) == 2, 45)
        # Its error page stays on show: no embed player comes in its place.
        desktop.wait_until("the Flash player's error page", lambda: self.shows("loop.png", LOOP_GONE_COLOUR), 30)
        # The movie entered next loads after anything more the loop could bring.
        desktop.enter_address(self.main, f"{PAGES}/XMOVIE.html")
        desktop.wait_until("the movie in Ruffle again", lambda: self.shows("movie-again.png", MOVIE_COLOUR), 60)
        self.assertEqual(self.youku.seen("/player.php/sid/XLOOP/"), ["/player.php/sid/XLOOP/v.swf"] * 2)
        self.assertEqual(self.embed.seen("/embed/XLOOP"), ["/embed/XLOOP"])
        self.assertEqual(len(self.fallbacks()), 3, self.fallbacks())


if __name__ == "__main__":
    PROGRAM, ARTIFACTS = sys.argv[1], sys.argv[2]
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
