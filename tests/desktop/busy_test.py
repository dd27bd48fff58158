#!/usr/bin/env python3
"""MainWindow while a play command waits for its page, on a private desktop.

Run inside tests/desktop/sandbox.sh --online:
  busy_test.py TELVORO ARTIFACTS_DIR [unittest names...]

The video page comes from a server on 127.0.0.1:47811 that takes each request
and never answers, so every play stays in its fetch until it is given up. The
player host, the notice page and the pages that do answer are served as in
windows_test.py.
"""

import ctypes
import ctypes.util
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import windows_test as base  # noqa: E402  (its servers' ports and pages)

PROGRAM = ARTIFACTS = None
STALL_PORT = 47811
STALLED = f"http://127.0.0.1:{STALL_PORT}/v_show/id_XSTALLED.html"


# --- the pointer's shape, through XFixes -----------------------------------------

class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def pointer_shape():
    """(name, size and hot spot, pixels) of the cursor the pointer shows now."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("no X display")
    try:
        major, minor = ctypes.c_int(), ctypes.c_int()
        xfixes.XFixesQueryVersion(display, ctypes.byref(major), ctypes.byref(minor))
        image = xfixes.XFixesGetCursorImage(display)
        if not image:
            raise AssertionError("XFixes gave no cursor image")
        c = image.contents
        pixels = tuple(c.pixels[i] & 0xFFFFFFFF for i in range(c.width * c.height))
        shape = ((c.name or b"").decode(), (c.width, c.height, c.xhot, c.yhot), pixels)
        x11.XFree(image)
        return shape
    finally:
        x11.XCloseDisplay(display)


class Busy(unittest.TestCase):
    def setUp(self):
        self.player = desktop.Server(base.PLAYER_PORT, {
            f"/player.php/sid/{base.TUTORIAL_ID}/v.swf": base.PLAYER_PAGE,
            "/player.php/sid/XPLAYED/v.swf": base.PLAYER_PAGE,
        })
        self.notice = desktop.Server(base.NOTICE_PORT, {"/notice.html": base.NOTICE_PAGE})
        self.pages = desktop.Server(base.PAGES_PORT, base.VIDEO_PAGES)
        self.stalling = desktop.StallingServer(STALL_PORT)
        self.program = desktop.Program([PROGRAM], os.path.join(ARTIFACTS, f"{self.name()}.log"))
        self.addCleanup(self.finish)
        self.main = desktop.window_named("^Telvoro")
        desktop.wait_until("the start-up sequence",
                           lambda: desktop.window_name(self.main).startswith("Telvoro 使用人数"), 20)
        desktop.wait_until("the tutorial player at load",
                           lambda: self.player.seen(f"/player.php/sid/{base.TUTORIAL_ID}/"), 45)
        desktop.wait_until("the tutorial player drawn", self.player_drawn, 30)

    def finish(self):
        desktop.finish_test(self, self.program, (self.player, self.notice, self.pages, self.stalling), ARTIFACTS)

    # --- helpers ---

    def name(self):
        return self.id().split(".")[-1]

    def shot(self, name):
        return desktop.screenshot(os.path.join(ARTIFACTS, f"{self.name()}-{name}.png"), self.main, frame=False)

    def looks_drawn(self, name):
        """The client area shows the white bar over the player: drawn, not garbage."""
        width, height, rows = desktop.pixels(self.shot(name))
        return (desktop.close(rows[2][2], base.WHITE, 3) and desktop.close(rows[40][3], base.WHITE, 3)
                and desktop.close(rows[height - 3][width - 3], base.PLAYER_COLOUR)
                and desktop.close(rows[60][3], base.PLAYER_COLOUR)
                and desktop.close(rows[height // 2][width // 2], base.PLAYER_COLOUR))

    def player_drawn(self):
        width, height, rows = desktop.pixels(self.shot("start"))
        return desktop.close(rows[height - 3][width - 3], base.PLAYER_COLOUR)

    def start_stalled_play(self, how="enter"):
        desktop.enter_address(self.main, STALLED, button=how == "button")
        desktop.wait_until("the request for the stalled page", lambda: len(self.stalling.seen()) == 1, 10)

    def requested_again(self, idle_pointer):
        """Enter, once the window is no longer busy, asks for the stalled page
        a second time; every request made before it has come by then."""
        # The pointer is itself again only once the given-up play has ended,
        # and with it all it does: keys go to the box from then on.
        desktop.wait_until("the pointer itself again", lambda: self.pointer_over(30, 22)[1:] == idle_pointer[1:], 10)
        desktop.key("Return")
        desktop.wait_until("the second request", lambda: len(self.stalling.seen()) == 2, 10)
        # Connections are counted as they are made: one made before this
        # request, by a second play, would be counted already.
        self.assertEqual(self.stalling.connections(), 2, "no request but the two plays'")
        self.assertEqual([r["path"] for r in self.stalling.seen()], ["/v_show/id_XSTALLED.html"] * 2)
        # Enter is taken only after the given-up play has done all it does: a
        # tutorial window of its making would be there.
        self.assertEqual(desktop.windows_named("^图文教程$", only_visible=False), [])

    def pointer_over(self, x, y):
        cx, cy, _, _ = desktop.geometry(self.main)
        desktop.run("xdotool", "mousemove", "--sync", str(cx + x), str(cy + y))
        time.sleep(0.3)  # the pointer's shape follows the window it is over
        return pointer_shape()

    # --- tests ---

    def test_esc_gives_up_a_stalled_fetch_and_changes_nothing(self):
        # The pointer's shape over the bar and over the player before the play.
        idle_bar = self.pointer_over(30, 22)
        idle_player = self.pointer_over(300, 250)
        self.start_stalled_play()
        started = time.monotonic()

        # Waiting: the pointer shows that the window is busy, wherever it is over it.
        busy_bar = self.pointer_over(30, 22)
        busy_player = self.pointer_over(300, 250)
        self.assertNotEqual(busy_bar[1:], idle_bar[1:], "a busy pointer over the bar")
        self.assertNotEqual(busy_player[1:], idle_player[1:], "a busy pointer over the player")
        # One busy shape over both (its size and hot spot: a themed busy pointer may be animated).
        self.assertEqual(busy_bar[:2], busy_player[:2])
        if busy_bar[0]:
            self.assertIn(busy_bar[0], ("watch", "wait", "progress", "left_ptr_watch"))

        # Waiting: the window moves and draws itself where it went.
        x, y, w, h = desktop.outer_rect(self.main)
        desktop.run("xdotool", "windowmove", "--sync", str(self.main), str(x - 150), str(y + 90))
        desktop.wait_until("the window moved", lambda: abs(desktop.outer_rect(self.main)[0] - (x - 150)) < 40
                           and abs(desktop.outer_rect(self.main)[1] - (y + 90)) < 40, 5)
        desktop.wait_until("the moved window drawn", lambda: self.looks_drawn("moved-while-fetching"), 5)
        # F10 and F11 work meanwhile: the frame goes and comes back, the bar too.
        desktop.key("F10")
        desktop.wait_until("no frame", lambda: desktop.frame_extents(self.main)[2] == 0, 5)
        desktop.key("F10")
        desktop.wait_until("the frame back", lambda: desktop.frame_extents(self.main)[2] > 0, 5)
        desktop.key("F11")
        desktop.wait_until("the bar hidden", lambda: desktop.close(
            desktop.pixels(self.shot("bar-hidden-while-fetching"))[2][2][2], base.PLAYER_COLOUR), 5)
        desktop.key("F11")
        desktop.wait_until("the bar back", lambda: self.looks_drawn("bar-back-while-fetching"), 5)
        self.assertEqual(self.stalling.seen()[0]["closed"], None, "the fetch still waits")
        self.assertTrue(desktop.is_viewable(self.main))

        desktop.key("Escape")
        desktop.wait_until("the connection let go", lambda: self.stalling.seen()[0]["closed"], 5)
        self.assertLess(self.stalling.seen()[0]["closed"] - started, 60, "given up, not timed out")
        # The box kept its text and takes keys again: Enter asks for the same page.
        self.requested_again(idle_bar)
        self.assertTrue(desktop.is_viewable(self.main))
        self.assertTrue(self.looks_drawn("after-esc"))
        desktop.key("Escape")
        desktop.wait_until("the second connection let go", lambda: self.stalling.seen()[1]["closed"], 5)
        # And a page with a player plays.
        self.stalling.stop()
        desktop.enter_address(self.main, f"{base.PAGES}/v_show/id_XPLAYED.html")
        desktop.wait_until("the found player", lambda: self.player.seen("/player.php/sid/XPLAYED/v.swf"))
        # Until then the player kept its video: neither Esc loaded anything into it.
        self.assertEqual(self.player.seen("/player.php/sid/XPLAYED/"), ["/player.php/sid/XPLAYED/v.swf"])
        self.assertEqual(len(self.player.seen(f"/player.php/sid/{base.TUTORIAL_ID}/")), 1)

    def test_a_second_play_during_a_fetch_is_ignored(self):
        idle_bar = self.pointer_over(30, 22)
        self.start_stalled_play("enter")
        width, _ = desktop.geometry(self.main)[2:]
        desktop.key("Return")
        desktop.key("KP_Enter")
        desktop.click_client(self.main, width - 85 + 40, 22)  # 超级按钮1
        desktop.click_client(self.main, 80, 22)  # 编辑框1
        desktop.type_text("x")
        desktop.key("Return")
        self.shot("second-enter-ignored")
        desktop.key("Escape")
        desktop.wait_until("the connection let go", lambda: self.stalling.seen()[0]["closed"], 5)
        # None of the keys and clicks while waiting started a play, and the "x"
        # typed went nowhere: Enter asks for the same page, in the second request.
        self.requested_again(idle_bar)
        desktop.key("Escape")

    def test_closing_the_window_during_a_fetch_ends_the_program(self):
        self.start_stalled_play("button")
        desktop.key("alt+F4")
        desktop.wait_until("the program to end", lambda: not self.program.running(), 10)
        self.assertEqual(self.program.process.returncode, 0)
        self.assertIsNotNone(self.stalling.seen()[0]["closed"])
        self.assertEqual(desktop.windows_named("^图文教程$", only_visible=False), [])


if __name__ == "__main__":
    PROGRAM, ARTIFACTS = sys.argv[1], sys.argv[2]
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
