#!/usr/bin/env python3
"""Addresses handed to the real program from outside its window: its command
line, a second start on the same desktop session, a link dropped on it.

Run inside tests/desktop/sandbox.sh --online (which starts a session bus):
  instance_test.py TELVORO DRAG_SOURCE ARTIFACTS_DIR [unittest names...]

Served as in windows_test.py: the first site's player host on 127.0.0.1:47801,
the notice page on 127.0.0.1:47803, the video pages on 127.0.0.1:47810.
"""

import os
import select
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

PROGRAM = DRAG_SOURCE = ARTIFACTS = None
TUTORIAL_ID = os.environ.get("TELVORO_TUTORIAL_VIDEO_ID", "XMTI5MzM0NjQ0OA")
PLAYER_PORT, NOTICE_PORT, PAGES_PORT = 47801, 47803, 47810
PAGES = f"http://127.0.0.1:{PAGES_PORT}"
FIRST, SECOND = f"{PAGES}/v_show/id_XFIRST.html", f"{PAGES}/v_show/id_XSECOND.html"

PLAYER_PAGE = desktop.html('<!doctype html><html><body style="margin:0;background:#1e3c78"></body></html>')
NOTICE_PAGE = desktop.html(
    '<html><body><h2 class="title content-title">4118</h2>'
    '<span class="count">浏览12</span></body></html>')


def video_page(vid):
    return desktop.html(f'<embed name="player" value="http://127.0.0.1:{PLAYER_PORT}/player.php/sid/{vid}/v.swf" >')


class Instance(unittest.TestCase):
    def setUp(self):
        self.work = os.environ.get("SANDBOX_DIR", "/tmp")
        self.player = desktop.Server(PLAYER_PORT, {
            f"/player.php/sid/{vid}/v.swf": PLAYER_PAGE for vid in (TUTORIAL_ID, "XFIRST", "XSECOND")})
        self.notice = desktop.Server(NOTICE_PORT, {"/notice.html": NOTICE_PAGE})
        self.pages = desktop.Server(PAGES_PORT, {
            "/v_show/id_XFIRST.html": video_page("XFIRST"),
            "/v_show/id_XSECOND.html": video_page("XSECOND")})
        self.program = None
        self.helpers = []
        self.addCleanup(self.finish)

    def finish(self):
        for helper in self.helpers:
            helper.terminate()
            helper.wait()
        if self.program:
            desktop.finish_test(self, self.program, (self.player, self.notice, self.pages), ARTIFACTS)
        else:
            for server in (self.player, self.notice, self.pages):
                server.stop()

    # --- helpers ---

    def start(self, *args, env=None):
        """The first instance, up to the end of its start-up sequence."""
        name = self.id().split(".")[-1]
        self.program = desktop.Program([PROGRAM, *args], os.path.join(ARTIFACTS, f"{name}.log"), env)
        self.main = desktop.window_named("^Telvoro")
        desktop.wait_until("the start-up sequence",
                           lambda: desktop.window_name(self.main).startswith("Telvoro 使用人数"), 30)

    def start_again(self, *args):
        """A later start: its exit status and its words."""
        result = subprocess.run([PROGRAM, *args], capture_output=True, timeout=60)
        return result.returncode, (result.stdout + result.stderr).decode(errors="replace")

    def played(self, vid):
        return desktop.wait_until(f"the player of {vid}", lambda: self.player.seen(f"/player.php/sid/{vid}/"), 45)

    def main_windows(self):
        return desktop.windows_named("^Telvoro")

    def active_window(self):
        out = desktop.run("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out.isdigit() else None

    def drag_source(self, kind, payload):
        """A window of ours at the screen's top left that drags `payload` (bytes)."""
        path = os.path.join(self.work, f"drop-{len(self.helpers)}")
        with open(path, "wb") as f:
            f.write(payload)
        # Unbuffered: a line waited for with select is not held back in a buffer.
        helper = subprocess.Popen([DRAG_SOURCE, "0", "0", kind, path], stdout=subprocess.PIPE, bufsize=0)
        self.helpers.append(helper)
        self.assertEqual(self.said(helper), "ready")
        window = desktop.window_named("^drag source$")
        return helper, window

    @staticmethod
    def said(helper, seconds=10):
        """The next line of a drag source, within SECONDS."""
        if not select.select([helper.stdout], [], [], seconds)[0]:
            raise AssertionError("the drag source said nothing in %d s" % seconds)
        return helper.stdout.readline().decode().strip()

    def drag(self, helper, source, target, x, y):
        """Presses on the source, moves in steps to (x, y) of the target's client area, releases."""
        sx, sy, sw, sh = desktop.geometry(source)
        tx, ty, _, _ = desktop.geometry(target)
        start = (sx + sw // 2, sy + sh // 2)
        desktop.run("xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1")
        steps = 12
        for i in range(1, steps + 1):
            px = start[0] + (tx + x - start[0]) * i // steps
            py = start[1] + (ty + y - start[1]) * i // steps
            desktop.run("xdotool", "mousemove", "--sync", str(px), str(py))
            time.sleep(0.05)
        # Released before the target has taken the drag, the drop would not be
        # made, and a drop that must do nothing would pass unseen.
        self.assertEqual(self.said(helper), "accepted")
        desktop.run("xdotool", "mouseup", "1")
        self.assertEqual(self.said(helper), "ended dropped")
        # Gone, so that the next source is the only window there.
        helper.terminate()
        helper.wait()
        desktop.window_gone(source)

    # --- tests ---

    def test_the_address_plays_after_start_up_and_a_second_start_hands_over_its_own(self):
        # The start-up's player load and the address handed over are asked
        # of one view a few milliseconds apart: without the hold of a newer
        # given address until the last one has started (LoadGivenAddress),
        # the view now and then got no page from its web process for good.
        self.start(FIRST)
        self.played("XFIRST")
        # The start-up ran first: its notice page was read before the page.
        self.assertLess(self.notice.first_arrival("/notice.html"), self.pages.first_arrival("/v_show/id_XFIRST.html"))
        # The hidden browser's visit comes after the player's load.
        desktop.wait_until("the notice page's visit", lambda: self.notice.first_arrival("/notice.html", "AppleWebKit"))
        notices = len(self.notice.seen("/notice.html"))

        code, words = self.start_again(SECOND)
        self.assertEqual(code, 0, words)
        self.played("XSECOND")
        self.assertEqual(len(self.main_windows()), 1)
        # No second start-up: neither the notice page nor a second window's load.
        self.assertEqual(len(self.notice.seen("/notice.html")), notices)
        self.assertEqual(len(self.pages.seen("/v_show/id_XSECOND.html")), 1)
        self.assertTrue(self.program.running())

    def test_a_second_start_without_address_only_brings_the_window_forward(self):
        self.start()
        self.played(TUTORIAL_ID)
        before = desktop.net_wm_state(self.main), desktop.frame_extents(self.main), desktop.outer_rect(self.main)
        self.assertIn("_NET_WM_STATE_ABOVE", before[0])
        _, source = self.drag_source("text", b"")
        desktop.run("xdotool", "windowactivate", "--sync", str(source))
        desktop.wait_until("another window active", lambda: self.active_window() == source)

        code, words = self.start_again()
        self.assertEqual(code, 0, words)
        desktop.wait_until("MainWindow active", lambda: self.active_window() == self.main)
        self.assertEqual((desktop.net_wm_state(self.main), desktop.frame_extents(self.main),
                          desktop.outer_rect(self.main)), before)
        self.assertEqual(len(self.main_windows()), 1)
        self.assertEqual(self.pages.arrivals, [])

    def test_without_a_session_bus_a_lone_instance_still_plays_its_address(self):
        # No address given, and none where GLib looks without one (the runtime
        # directory's "bus"). A wrong address would not do: WebKit's sandbox
        # refuses to start without the bus it names.
        lone_runtime = os.path.join(self.work, "lone-run")
        os.makedirs(lone_runtime, mode=0o700)
        self.start(FIRST, env={"DBUS_SESSION_BUS_ADDRESS": None, "XDG_RUNTIME_DIR": lone_runtime})
        self.played("XFIRST")
        self.assertNotIn("telvoro: running alone", self.program.log())
        self.assertEqual(len(self.main_windows()), 1)

    def test_a_dropped_link_plays_and_a_dropped_file_does_nothing(self):
        self.start()
        self.played(TUTORIAL_ID)
        # A file onto the player, hostile drops onto it and onto the box, then
        # a link: drops are handled in turn, so once the link has played the
        # others are long over.
        for kind, payload, x, y in [
                ("uri-list", b"file:///etc/passwd\r\n", 300, 250),
                ("uri-list", f"{SECOND}\r\n{SECOND}\r\n".encode(), 300, 250),
                ("text", SECOND.encode() + b"\0javascript:alert(1)", 200, 22),
                ("text", b"javascript:alert(1)//" + SECOND.encode(), 200, 22)]:
            helper, source = self.drag_source(kind, payload)
            self.drag(helper, source, self.main, x, y)
        helper, source = self.drag_source("uri-list", f"# a comment\r\n{FIRST}\r\n".encode())
        self.drag(helper, source, self.main, 300, 250)
        self.played("XFIRST")
        # Text onto the address box.
        helper, source = self.drag_source("text", SECOND.encode())
        self.drag(helper, source, self.main, 200, 22)
        self.played("XSECOND")
        self.assertEqual(self.pages.seen("/"), ["/v_show/id_XFIRST.html", "/v_show/id_XSECOND.html"])
        self.assertEqual(desktop.windows_named("^图文教程$"), [])


if __name__ == "__main__":
    PROGRAM, DRAG_SOURCE, ARTIFACTS = sys.argv[1:4]
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
