#!/usr/bin/env python3
"""MainWindow and TutorialWindow of the real program on a private desktop.

Run inside tests/desktop/sandbox.sh --online:
  windows_test.py TELVORO ARTIFACTS_DIR [unittest names...]

The test build points the first site's player host at 127.0.0.1:47801 and the
notice page at 127.0.0.1:47803; the tests serve both, and the video pages on
127.0.0.1:47810. TELVORO_TUTORIAL_VIDEO_ID and TELVORO_CONTACT_NUMBER name the
fixed values of the build.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

PROGRAM = ARTIFACTS = None
TUTORIAL_ID = os.environ.get("TELVORO_TUTORIAL_VIDEO_ID", "XMTI5MzM0NjQ0OA")
CONTACT = os.environ.get("TELVORO_CONTACT_NUMBER", "10001")
PLAYER_PORT, NOTICE_PORT, PAGES_PORT = 47801, 47803, 47810
PAGES = f"http://127.0.0.1:{PAGES_PORT}"

PLAYER_COLOUR = (0x1E, 0x3C, 0x78)
PLAYER_PAGE = desktop.html('<!doctype html><html><body style="margin:0;background:#1e3c78"></body></html>')
NOTICE_PAGE = desktop.html(
    '<html><body><h2 class="title content-title">4118</h2>'
    '<div class="clearfix"> <p>http://127.0.0.1:47803/new.tar.gz</p> </div>'
    '<span class="count">浏览12</span></body></html>')
VIDEO_PAGES = {
    # The first site's marker: the player address is built around the capture.
    "/v_show/id_XPLAYED.html": desktop.html(
        '<embed name="player" value="http://127.0.0.1:47801/player.php/sid/XPLAYED/v.swf" >'),
    "/plain.html": desktop.html("<html><body>no player here</body></html>"),
    # The third site's row hands its capture on as it stands: a page must not
    # get a script into the player.
    "/script.html": desktop.html('<param value="javascript:document.title=1;autoplay=0">'),
}

WHITE = (255, 255, 255)


class Windows(unittest.TestCase):
    def setUp(self):
        self.work = os.environ.get("SANDBOX_DIR", "/tmp")
        self.player = desktop.Server(PLAYER_PORT, {
            f"/player.php/sid/{TUTORIAL_ID}/v.swf": PLAYER_PAGE,
            "/player.php/sid/XPLAYED/v.swf": PLAYER_PAGE,
        })
        self.notice = desktop.Server(NOTICE_PORT, {"/notice.html": NOTICE_PAGE})
        self.pages = desktop.Server(PAGES_PORT, VIDEO_PAGES)
        self.opened = os.path.join(self.work, "opened.txt")
        self.install_tencent_handler()
        self.program = desktop.Program([PROGRAM], os.path.join(ARTIFACTS, f"{self.id().split('.')[-1]}.log"))
        self.addCleanup(self.finish)  # also when setUp fails, which skips tearDown
        self.main = desktop.window_named("^Telvoro")
        # The start-up sequence ends with the visit count in the caption; every
        # test here begins after it.
        desktop.wait_until("the start-up sequence",
                           lambda: desktop.window_name(self.main).startswith("Telvoro 使用人数"), 60)
        # The first web process of a fresh machine can take a while (cold
        # disk, first sandbox); a slow start is not what this waits for.
        desktop.wait_until("the tutorial player at load",
                           lambda: self.player.seen(f"/player.php/sid/{TUTORIAL_ID}/"), 45)

    def finish(self):
        desktop.finish_test(self, self.program, (self.player, self.notice, self.pages), ARTIFACTS)

    # --- helpers ---

    def install_tencent_handler(self):
        """The desktop's default handler for tencent: records its argument."""
        data = os.environ["XDG_DATA_HOME"]
        config = os.environ["XDG_CONFIG_HOME"]
        os.makedirs(os.path.join(data, "applications"), exist_ok=True)
        recorder = os.path.join(self.work, "record-tencent.sh")
        with open(recorder, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened}"\n')
        os.chmod(recorder, 0o755)
        with open(os.path.join(data, "applications", "tencent-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                    f"Exec={recorder} %u\nMimeType=x-scheme-handler/tencent;\n")
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/tencent=tencent-recorder.desktop\n")

    def opened_addresses(self):
        try:
            with open(self.opened) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def client_size(self):
        return desktop.geometry(self.main)[2:]

    def tutorial(self):
        return desktop.window_named("^图文教程$")

    def shot(self, name, window_id, frame=True):
        return desktop.screenshot(os.path.join(ARTIFACTS, name), window_id, frame)

    def client_pixels(self, name):
        return desktop.client_pixels(self.main, os.path.join(ARTIFACTS, name))

    def player_drawn(self, name):
        width, height, rows = self.client_pixels(name)
        return (desktop.close(rows[height - 3][width - 3], PLAYER_COLOUR)
                and desktop.close(rows[height // 2][width // 2], PLAYER_COLOUR))

    # --- tests ---

    def test_main_window_appears_centred_with_the_outer_size_of_its_form(self):
        screen_w, screen_h = desktop.screen_size()
        x, y, w, h = desktop.outer_rect(self.main)
        self.assertEqual((w, h), (685, 485))
        self.assertLessEqual(abs(x - (screen_w - 685) // 2), 1)
        self.assertLessEqual(abs(y - (screen_h - 485) // 2), 1)
        left, right, top, bottom = desktop.frame_extents(self.main)
        self.assertGreater(top, 0, "a title bar")
        self.assertEqual(self.client_size(), (685 - left - right, 485 - top - bottom))
        self.assertIn("_NET_WM_ACTION_MAXIMIZE", desktop.run("xprop", "-id", str(self.main), "_NET_WM_ALLOWED_ACTIONS"))

        # The white bar over the top of the player, which shows the tutorial video's player.
        def looks_right():
            width, height, rows = self.client_pixels("main-window-client.png")
            return (desktop.close(rows[2][2], WHITE, 3) and desktop.close(rows[40][width // 2], WHITE, 3)
                    and desktop.close(rows[height - 3][width - 3], PLAYER_COLOUR)
                    and desktop.close(rows[60][3], PLAYER_COLOUR))
        desktop.wait_until("the bar over the player", looks_right)
        self.shot("main-window.png", self.main)

        # The hidden control shares the player's web process and visits the
        # notice page only after the player's own load: the other way round,
        # WebKit could leave the player blank for good.
        visit = desktop.wait_until("the hidden control's visit", lambda: self.notice.first_arrival("/notice.html", "AppleWebKit"))
        self.assertLess(self.player.first_arrival(f"/player.php/sid/{TUTORIAL_ID}/"), visit)

    def test_enter_and_the_button_load_the_found_player(self):
        for how in ("enter", "button"):
            before = len(self.player.seen("/player.php/sid/XPLAYED/"))
            desktop.enter_address(self.main, f"{PAGES}/v_show/id_XPLAYED.html", button=how == "button")
            desktop.wait_until(f"the found player ({how})",
                               lambda: len(self.player.seen("/player.php/sid/XPLAYED/v.swf")) > before)
            self.assertTrue(desktop.is_viewable(self.main))
            self.assertEqual(desktop.windows_named("^图文教程$"), [])
        self.assertEqual(len(self.pages.seen("/v_show/id_XPLAYED.html")), 2)

    def test_no_player_address_brings_up_the_tutorial_window_every_time(self):
        geometry = desktop.outer_rect(self.main)
        inputs = [f"{PAGES}/plain.html",   # a page without a player
                  f"{PAGES}/script.html",  # a player address that is a script
                  "",                      # an empty box
                  "not an address at all"]
        # An address where nothing listens is a page that never came: the
        # player area says so (desktop.page_players), no tutorial.
        for i, text in enumerate(inputs):
            with self.subTest(text=text):
                desktop.enter_address(self.main, text)
                tutorial = self.tutorial()
                desktop.window_gone(self.main)
                screen_w, screen_h = desktop.screen_size()
                x, y, w, h = desktop.outer_rect(tutorial)
                self.assertEqual((w, h), (435, 360))
                self.assertLessEqual(abs(x - (screen_w - 435) // 2), 1)
                self.assertLessEqual(abs(y - (screen_h - 360) // 2), 1)
                if i == 0:
                    self.shot("tutorial-window.png", tutorial)
                    # Asked of the window manager: move and close only (no resize,
                    # minimise or maximise). Openbox keeps minimising for every
                    # normal window whatever it is asked, so only the rest is checked
                    # against what it allows.
                    hints = desktop.run("xprop", "-id", str(tutorial), "_MOTIF_WM_HINTS")
                    self.assertRegex(hints, r"= 0x3, 0x24,")
                    allowed = desktop.run("xprop", "-id", str(tutorial), "_NET_WM_ALLOWED_ACTIONS")
                    for action in ("RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"):
                        self.assertNotIn(f"_NET_WM_ACTION_{action}", allowed)
                    self.assertIn("_NET_WM_ACTION_CLOSE", allowed)
                desktop.click_client(tutorial, 25 + 55, 300 + 15)  # 按钮2 我 知 道 了
                desktop.window_gone(tutorial)
                desktop.wait_until("MainWindow back", lambda: desktop.is_viewable(self.main))
                desktop.wait_until("MainWindow where it was", lambda: desktop.outer_rect(self.main) == geometry, 5)
        self.assertEqual(self.player.seen("/player.php/sid/XPLAYED/"), [])
        # Still usable: a page with a player plays.
        desktop.enter_address(self.main, f"{PAGES}/v_show/id_XPLAYED.html")
        desktop.wait_until("the found player", lambda: self.player.seen("/player.php/sid/XPLAYED/v.swf"))

    def test_each_button_of_the_tutorial_window(self):
        contact = f"tencent://message/?uin={CONTACT}&Menu=yes"
        # 联 系 作 者: the contact link goes to the desktop's handler; the window stays.
        desktop.enter_address(self.main, f"{PAGES}/plain.html")
        tutorial = self.tutorial()
        for n in (1, 2):
            desktop.click_client(tutorial, 300 + 55, 300 + 15)
            desktop.wait_until(f"contact link {n}", lambda: len(self.opened_addresses()) == n)
        self.assertEqual(self.opened_addresses(), [contact, contact])
        # The second click found the window the first had left; the close
        # below finds it after the second (had a click closed it, Alt+F4 would
        # close MainWindow, or nothing, and MainWindow would not come back).
        self.assertTrue(desktop.is_viewable(tutorial))
        self.assertFalse(desktop.is_viewable(self.main))

        # The close button: MainWindow back as it was, the bar shown.
        desktop.key("alt+F4")
        desktop.window_gone(tutorial)
        desktop.wait_until("MainWindow back", lambda: desktop.is_viewable(self.main))
        desktop.wait_until("the bar", lambda: desktop.close(self.client_pixels("after-close.png")[2][2][2], WHITE, 3))

        # 观看视频教程: the tutorial video again, in the bare player.
        loads = len(self.player.seen(f"/player.php/sid/{TUTORIAL_ID}/"))
        desktop.enter_address(self.main, f"{PAGES}/plain.html")
        tutorial = self.tutorial()
        desktop.click_client(tutorial, 160 + 55, 300 + 15)
        desktop.window_gone(tutorial)
        desktop.wait_until("MainWindow back", lambda: desktop.is_viewable(self.main))
        desktop.wait_until("the tutorial video reloaded",
                           lambda: len(self.player.seen(f"/player.php/sid/{TUTORIAL_ID}/")) > loads)
        desktop.wait_until("the player without its bar", lambda: desktop.close(
            self.client_pixels("after-tutorial-video.png")[2][2][2], PLAYER_COLOUR))
        self.shot("main-window-without-bar.png", self.main)
        self.assertEqual(self.opened_addresses(), [contact, contact])

    def test_resizing_moves_the_button_and_stretches_the_box(self):
        desktop.run("xdotool", "windowsize", "--sync", str(self.main), "1000", "600")
        desktop.wait_until("the new size", lambda: self.client_size() == (1000, 600))

        def laid_out():
            width, height, rows = self.client_pixels("resized.png")
            row = rows[22]  # through the box and the button
            button_right = max(x for x in range(width) if not desktop.close(row[x], WHITE, 8))
            box_right = max(x for x in range(width - 85 - 1) if not desktop.close(row[x], WHITE, 8))
            return (button_right in range(width - 8, width - 4) and box_right in range(width - 93, width - 88)
                    and all(desktop.close(row[x], WHITE, 8) for x in range(width - 88, width - 86))
                    and desktop.close(rows[height - 3][width - 3], PLAYER_COLOUR)
                    and desktop.close(rows[43][width - 3], WHITE, 8))
        desktop.wait_until("the layout at 1000 by 600", laid_out)
        self.shot("main-window-1000.png", self.main)

    def test_a_crashed_web_process_loads_the_player_again(self):
        tutorial = f"/player.php/sid/{TUTORIAL_ID}/"
        desktop.wait_until("the player drawn", lambda: self.player_drawn("before-crash.png"))
        desktop.wait_until("the hidden control's visit", lambda: self.notice.first_arrival("/notice.html", "AppleWebKit"))
        notices = len(self.notice.seen("/notice.html"))
        before = len(self.player.seen(tutorial))
        web = self.program.kill_web_processes()
        self.assertTrue(web, "a web process under the program")
        desktop.wait_until("the player loaded again", lambda: len(self.player.seen(tutorial)) > before, 45)
        # The address it showed, drawn by a web process that is not one of the killed.
        self.assertEqual(self.player.seen(tutorial)[before:], [f"{tutorial}v.swf"])
        desktop.wait_until("the player drawn again", lambda: self.player_drawn("after-crash.png"))
        self.assertTrue([pid for pid, name, _ in desktop.process_tree(self.program.process.pid)
                         if name == "WebKitWebProcess" and pid not in web], "a new web process")
        # The hidden control's notice page is not visited again: a visit counts a use.
        self.assertEqual(len(self.notice.seen("/notice.html")), notices)
        self.assertTrue(self.program.running())
        self.assertTrue(desktop.is_viewable(self.main))

    def test_closing_the_main_window_ends_the_program(self):
        desktop.click_client(self.main, 300, 200)  # the player: MainWindow has the focus
        desktop.key("alt+F4")
        desktop.wait_until("the program to end", lambda: not self.program.running(), 10)
        self.assertEqual(self.program.process.returncode, 0)

    def test_dragging_the_bar_moves_the_window(self):
        x, y, w, h = desktop.outer_rect(self.main)

        def drag_from(left):
            cx, cy, _, _ = desktop.geometry(self.main)
            desktop.run("xdotool", "mousemove", "--sync", str(cx + left), str(cy + 22), "mousedown", "1")
            for step in range(1, 7):
                desktop.run("xdotool", "mousemove", "--sync", str(cx + left + 10 * step), str(cy + 22 + 5 * step))
            desktop.run("xdotool", "mouseup", "1")

        drag_from(30)  # on 标签1
        desktop.wait_until("the window moved", lambda: desktop.outer_rect(self.main) == (x + 60, y + 30, w, h), 5)
        # The same from the address box does not drag: the next drag of the
        # bar, taken after it, moves the window on from where the first left it.
        drag_from(200)
        drag_from(30)
        desktop.wait_until("the window moved by the bar alone",
                           lambda: desktop.outer_rect(self.main) == (x + 120, y + 60, w, h), 5)


if __name__ == "__main__":
    PROGRAM, ARTIFACTS = sys.argv[1], sys.argv[2]
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
