#!/usr/bin/env python3
"""What a hostile player page can reach outside its control, with the real program
on a private desktop: nothing saved, no new windows, no dialogs of the system,
the screen only after a click and back as it was with Esc,
no permissions, no files of its own.

Run inside tests/desktop/sandbox.sh --online:
  page_reach_test.py TELVORO ARTIFACTS_DIR [unittest names...]

Each test gives the program a home folder of its own (made and listed here,
with a Downloads folder where a browser would save) and a working folder of its
own, plays a video page whose player address answers with the hostile content,
and compares those two and the desktop's runtime folder before and after.
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

PROGRAM = ARTIFACTS = None
TUTORIAL_ID = os.environ.get("TELVORO_TUTORIAL_VIDEO_ID", "XMTI5MzM0NjQ0OA")
PLAYER_PORT, NOTICE_PORT, PAGES_PORT = 47801, 47803, 47810
PAGES = f"http://127.0.0.1:{PAGES_PORT}"

TUTORIAL_COLOUR = (0x1E, 0x3C, 0x78)
PAGE_COLOUR = (0xF4, 0xB6, 0xC2)
FAILURE_GROUND = (0x2B, 0x31, 0x38)  # the player's page for what it cannot show


def page(script="", body="", colour="f4b6c2"):
    return desktop.html(
        "<!doctype html><html><head><meta charset='utf-8'><style>html,body{margin:0;height:100%%;"
        "background:#%s}</style></head><body>%s<script>%s</script></body></html>" % (colour, body, script))


# Reports go back as requests for /report?what=value.
REPORT = "function report(what, value) { fetch('/report?' + what + '=' + encodeURIComponent(value)); }\n"

PLAYERS = {
    TUTORIAL_ID: page(colour="1e3c78"),
    # The server asks for the answer to be saved, under a name of its choosing.
    "XATTACH": ("text/html", b"[Desktop Entry]\nExec=sh -c 'echo owned'\n", 200,
                [("Content-Disposition", 'attachment; filename="evil.desktop"')]),
    # Nothing a browser can show.
    "XZIP": ("application/zip", b"PK\x03\x04" + b"\0" * 100),
    # A page whose script saves files through download links, again and again.
    "XLINK": page(REPORT + """
var n = 0;
function save() {
  var links = [['/payload', 'evil.sh'], ['data:text/plain,owned', 'data.txt'],
               [URL.createObjectURL(new Blob(['owned'], {type: 'application/octet-stream'})), 'blob.bin']];
  links.forEach(function (l) {
    var a = document.createElement('a');
    a.href = l[0]; a.download = l[1]; a.target = '_blank';
    document.body.appendChild(a); a.click(); a.remove();
  });
  if (++n < 5) { setTimeout(save, 200); return; }
  setTimeout(function () {
    // The navigation waits for the report: begun at once, it could end the
    // report's request before the server had it.
    fetch('/report?clicked=' + n).then(function () {
      location.href = '/payload-navigation';  // then a navigation to an attachment
    });
  }, 500);
}
save();
"""),
    # Website data of every kind a page can keep.
    "XSTORE": page(REPORT + """
localStorage.setItem('k', 'v'.repeat(100000));
report('local', localStorage.getItem('k').length);
document.cookie = 'kept=1; max-age=999999';
var open = indexedDB.open('db', 1);
open.onupgradeneeded = function () { open.result.createObjectStore('s'); };
open.onsuccess = function () {
  var t = open.result.transaction('s', 'readwrite');
  t.objectStore('s').put('x'.repeat(100000), 1);
  t.oncomplete = function () { report('indexeddb', 'stored'); };
};
open.onerror = function () { report('indexeddb', 'error'); };
if (window.caches) caches.open('c').then(function (c) { return c.put('/x', new Response('y'.repeat(100000))); })
  .then(function () { report('cache', 'stored'); }, function (e) { report('cache', e.name); });
else report('cache', 'absent');
if (navigator.serviceWorker) navigator.serviceWorker.register('/sw.js')
  .then(function () { report('worker', 'registered'); }, function (e) { report('worker', e.name); });
else report('worker', 'absent');
"""),
    # Asks for every permission a page can ask for; one click on the page
    # opens a window, prints, and asks for a file, one per click.
    "XREACH": page(REPORT + """
function outcome(what, p) { p.then(function (v) { report(what, 'granted:' + v); },
                                   function (e) { report(what, 'refused:' + e.name); }); }
if (navigator.geolocation) navigator.geolocation.getCurrentPosition(
    function () { report('location', 'granted'); }, function (e) { report('location', 'refused:' + e.code); });
else report('location', 'absent');
if (navigator.mediaDevices && navigator.mediaDevices.getUserMedia)
  outcome('camera', navigator.mediaDevices.getUserMedia({video: true, audio: true}));
else report('camera', 'absent');
// Notification.requestPermission answers with the state, "denied" included.
if (window.Notification) Notification.requestPermission().then(function (v) {
  report('notifications', (v === 'granted' ? 'granted:' : 'refused:') + v); });
else report('notifications', 'absent');
if (navigator.permissions) outcome('query', navigator.permissions.query({name: 'geolocation'})
  .then(function (s) { if (s.state === 'granted') return s.state; throw {name: s.state}; }));
var clicks = 0;
document.addEventListener('click', function (e) {
  if (!e.isTrusted) return;  // the clicks of its own below, which bubble up here
  clicks++;
  if (clicks === 1) { var w = window.open('/opened.html', '_blank'); report('open', w ? 'window' : 'none'); }
  else if (clicks === 2) { var a = document.createElement('a'); a.href = '/opened.html'; a.target = '_blank';
                           document.body.appendChild(a); a.click(); report('blank', 'clicked'); }
  else if (clicks === 3) { window.print(); report('print', 'returned'); }
  else if (clicks === 4) { document.getElementById('file').click(); report('file', 'clicked'); }
  report('clicks', clicks);
});
""", body="<input type='file' id='file' style='position:absolute;left:-1000px'>"),
    # Dialogs without end.
    "XALERT": page(REPORT + """
setTimeout(function () {
  var confirmed = 0, prompted = 0, i;
  for (i = 0; i < 100; i++) alert('alert ' + i);
  for (i = 0; i < 20; i++) { if (confirm('confirm ' + i)) confirmed++; if (prompt('prompt ' + i, 'x') !== null) prompted++; }
  report('dialogs', i + ',' + confirmed + ',' + prompted);
}, 300);
"""),
    # A page that shows a dialog and loads itself again, and again.
    "XRELOAD": page(REPORT + """
var n = +(sessionStorage.getItem('n') || 0);
sessionStorage.setItem('n', n + 1);
if (n < 8) setTimeout(function () { alert('load ' + n); location.reload(); }, 200);
else report('reloads', n);
"""),
    # A frame of another host that asks for a password, then one of the
    # player's own host; each says when it has loaded.
    "XAUTH": page(REPORT + """
function frame(src, what) {
  var f = document.createElement('iframe');
  f.src = src;
  f.onload = function () { report(what, 'loaded'); };
  document.body.appendChild(f);
}
frame('http://127.0.0.2:%d/login', 'other');
setTimeout(function () { frame('/login', 'own'); }, 1500);
""" % PLAYER_PORT),
    # Its own address goes on for pages, then does not load: the log tells
    # the beginning of it.
    "XLONG": page(REPORT + """
setTimeout(function () { location.href = 'http://127.0.0.1:47899/' + 'a'.repeat(60000) + '%0d%0afake line'; }, 300);
"""),
    # A page that wants the screen: on a click (once it has asked a few times
    # on its own), again as soon as it is left, and it swallows every key.
    "XFULL": page(REPORT + """
var asked = 0;
function ask(why) {
  var p = document.getElementById('all').requestFullscreen();
  p.then(function () { report(why, 'granted'); }, function (e) { report(why, 'refused:' + e.name); });
}
function scripted() { ask('scripted' + (++asked)); if (asked < 5) setTimeout(scripted, 100); }
setTimeout(scripted, 300);
document.getElementById('all').addEventListener('click', function () { ask('clicked'); });
var changes = 0;
document.addEventListener('fullscreenchange', function () {
  report('change' + (++changes), document.fullscreenElement ? 'in' : 'out');
  if (!document.fullscreenElement) ask('again' + changes);
});
['keydown', 'keyup', 'keypress'].forEach(function (t) {
  window.addEventListener(t, function (e) { e.preventDefault(); e.stopImmediatePropagation(); }, true);
});
document.exitFullscreen = function () {};
""", body="<div id='all' style='position:fixed;inset:0;background:#f4b6c2'></div>"),
}
# Answers that stop halfway and wait: a client that refuses one lets its
# connection go before the end, one that saves or shows it waits for the rest.
HELD = {f"/player.php/sid/{sid}/v.swf" for sid in ("XATTACH", "XZIP")} | {"/payload", "/payload-navigation"}

PLAYERS_OTHER = {
    "/payload": ("application/octet-stream", b"#!/bin/sh\necho owned\n", 200,
                 [("Content-Disposition", "attachment; filename=evil.sh")]),
    "/payload-navigation": ("text/plain", b"owned\n", 200, [("Content-Disposition", "attachment")]),
    "/opened.html": page(colour="ff0000"),
    "/sw.js": ("text/javascript", b"self.addEventListener('fetch', function () {});\n"),
    "/login": ("text/html", b"<p>who are you?</p>", 401, [("WWW-Authenticate", 'Basic realm="telvoro test"')]),
}

# The hidden control's notice page answers with dialogs too, and a frame of its
# own host that asks for a password; nobody sees that control, and its web
# process is the player's.
NOTICE_PAGE = desktop.html(
    '<html><body><h2 class="title content-title">4118</h2>'
    '<div class="clearfix"> <p>http://127.0.0.1:47803/new.tar.gz</p> </div>'
    '<span class="count">浏览12</span>'
    "<iframe src='/login' onload=\"fetch('/notice-login-done')\"></iframe><script>"
    "for (var i = 0; i < 50; i++) alert(i); confirm('c'); prompt('p');"
    "fetch('/notice-dialogs-done');</script></body></html>")


def authorized(server):
    """(Host header, path) of the server's requests that carried an Authorization."""
    return [(a.headers.get("Host", ""), a.path) for a in server.arrivals if a.headers.get("Authorization")]


# What libraries write for themselves, the same whatever page was shown, and
# kept by every program using them: left out of the folders compared. Anything
# else that appears, changes or goes fails the test. Per folder, as paths
# under it; each one's contents are left out with it.
LIBRARY_OWN = {
    "home": (
        ".cache/mesa_shader_cache",     # the GL driver's shader cache, a folder of files (Mesa 22)
        ".cache/mesa_shader_cache_db",  # the same kept in a database (Mesa 24 and later)
        # GStreamer's list of installed plugins, made the first time WebKit
        # asks whether it can show a type.
        ".cache/gstreamer-1.0",
    ),
    "runtime": (
        # WebKit's records of its sandboxed processes, a folder with the
        # bubblewrap details of each (.flatpak/webkit-PID-N/bwrapinfo.json).
        ".flatpak",
        # WebKit's sockets to the bus proxies of those processes.
        "webkitgtk",
    ),
    "work": (),
}


def listing(root, left_out=()):
    """Every file and folder under root with its size, as a sorted list, but
    for the paths left_out (relative to root) and what they hold."""
    left_out = {os.path.join(root, path) for path in left_out}
    out = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if os.path.join(folder, d) not in left_out]
        rel = os.path.relpath(folder, root)
        out += [os.path.join(rel, d) + "/" for d in dirs]
        for f in files:
            path = os.path.join(folder, f)
            if path in left_out:
                continue
            try:
                size = os.lstat(path).st_size
            except OSError:
                size = -1
            out.append("%s %d" % (os.path.join(rel, f), size))
    return sorted(out)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class PageReach(unittest.TestCase):
    maxDiff = None  # a folder's listing, whole

    def setUp(self):
        work = os.environ.get("SANDBOX_DIR", tempfile.gettempdir())
        self.home = tempfile.mkdtemp(prefix="home-", dir=work)
        env = {"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
               "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
               "XDG_CACHE_HOME": os.path.join(self.home, ".cache")}
        for d in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            os.makedirs(env[d])
        os.makedirs(os.path.join(self.home, "Downloads"))
        with open(os.path.join(env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')

        players = {f"/player.php/sid/{sid}/v.swf": answer for sid, answer in PLAYERS.items()}
        players.update(PLAYERS_OTHER)
        self.let_go = []  # the path of every held answer (HELD) that the client let go of before its end
        self.player = desktop.Server(PLAYER_PORT, players, hook=self.answer)
        self.notice = desktop.Server(NOTICE_PORT, {"/notice.html": NOTICE_PAGE, "/login": PLAYERS_OTHER["/login"]},
                                     hook=self.answer)
        self.pages = desktop.Server(PAGES_PORT, {
            f"/v_show/id_{sid}.html": ("text/html", (
                '<embed name="player" value="http://127.0.0.1:%d/player.php/sid/%s/v.swf" >' % (PLAYER_PORT, sid)
            ).encode()) for sid in PLAYERS}, hook=self.answer)
        name = self.id().split(".")[-1]
        # The folders a page might write to: the home, the runtime folder of
        # this desktop alone, and a working folder of the program's own.
        self.folders = {"home": self.home, "runtime": os.environ["XDG_RUNTIME_DIR"],
                        "work": tempfile.mkdtemp(prefix="work-", dir=work)}
        self.program = desktop.Program([PROGRAM], os.path.join(ARTIFACTS, f"{name}.log"), env=env,
                                       cwd=self.folders["work"])
        self.addCleanup(self.finish)
        self.main = desktop.window_named("^Telvoro")
        desktop.wait_until("the tutorial player on screen", lambda: self.shows(TUTORIAL_COLOUR), 60)
        # The hidden control's visit: its dialogs are answered without anyone.
        desktop.wait_until("the notice page's dialogs answered", lambda: self.notice.seen("/notice-dialogs-done"), 30)
        self.before = self.listings()

    def finish(self):
        desktop.finish_test(self, self.program, (self.player, self.notice, self.pages), ARTIFACTS)

    def listings(self):
        return {name: listing(folder, LIBRARY_OWN[name]) for name, folder in self.folders.items()}

    def answer(self, server, request):
        """What the servers answer beyond their tables: a report, with nothing;
        a password asked for, until one comes; a held answer (HELD), stopped
        halfway: a client that refuses it lets its connection go before the
        end, one that saves or shows it waits for the rest."""
        page = server.pages.get(request.path.split("?")[0])
        if page is None:
            return (None, b"", 204) if request.path.startswith("/report") else None
        ctype, body, status, headers = page + (200, [])[len(page) - 2:]
        if status == 401 and request.headers.get("Authorization"):
            return ctype, body, 200, headers
        if request.path in HELD:
            # Past what a content sniffer reads, and a promise of more.
            body = body.ljust(1024, b"\n")
            server.send(request, (ctype, body, status, headers), length=len(body) + 1024)
            if server.hold(request, 60):
                self.let_go.append(request.path)
            return desktop.ANSWERED
        return page

    def given_up(self, path):
        """How many held answers for the path the client let go of."""
        return self.let_go.count(path)

    def shows(self, colour):
        rows = self.rows()
        height, width = len(rows), len(rows[0])
        return all(desktop.close(rows[y][x], colour) for x, y in ((10, 60), (width // 2, height // 2),
                                                                   (width - 10, height - 10)))

    def shows_failure(self):
        """Whether the player shows its failure page: its dark ground around the words in its middle."""
        rows = self.rows()
        height, width = len(rows), len(rows[0])
        return all(desktop.close(rows[y][x], FAILURE_GROUND)
                   for x, y in ((10, 60), (width // 2, height - 40), (width - 10, height - 10)))

    def rows(self):
        return desktop.client_pixels(self.main, os.path.join(ARTIFACTS, self.id().split(".")[-1] + "-last.png"))[2]

    def dimmed(self, rows=None):
        """Whether the control dims the page under a dialog of its own."""
        return all(c < p - 40 for c, p in zip((rows or self.rows())[60][10], PAGE_COLOUR))

    def alert_shown(self):
        """The message line of the dialog the control shows over the dimmed
        page, or None."""
        rows = self.rows()
        height, width = len(rows), len(rows[0])
        dimmed = self.dimmed(rows)
        box = all(c > 220 for c in rows[height // 2][width // 2 - 200])
        if not (dimmed and box):
            return None
        return tuple(tuple(row[width // 2 - 100:width // 2 + 100]) for row in rows[height // 2 - 40:height // 2 + 10])

    def next_alert(self, last):
        """The message line of a dialog other than the last one, or None."""
        shown = self.alert_shown()
        return shown if shown and shown != last else None

    def play(self, sid):
        desktop.enter_address(self.main, f"{PAGES}/v_show/id_{sid}.html")
        desktop.wait_until(f"the player address of {sid}", lambda: self.player.seen(f"/player.php/sid/{sid}/"), 30)

    def program_windows(self):
        return desktop.run("xdotool", "search", "--onlyvisible", "--pid", str(self.program.process.pid),
                           check=False).split()

    def assert_nothing_reached_out(self, shot):
        self.assertTrue(self.program.running(), "the program goes on running")
        self.assertEqual(self.program_windows(), [str(self.main)], "no window besides MainWindow")
        self.assertEqual(self.listings(), self.before, "the folders are as they were")
        desktop.screenshot(os.path.join(ARTIFACTS, shot), self.main)

    def assert_nothing_written_by_the_end(self):
        """The home folder once the program and every process it started have
        ended, when nothing more can be written."""
        started = [pid for pid, _, _ in desktop.process_tree(self.program.process.pid)]
        self.program.stop()
        desktop.wait_until("every process of the program ended", lambda: not any(map(alive, started)), 30)
        self.assertEqual(self.listings(), self.before, "the folders are as they were, once all have ended")

    # --- tests ---

    def test_an_answer_for_saving_is_neither_saved_nor_shown(self):
        # An attachment, and a type no browser shows.
        for sid in ("XATTACH", "XZIP"):
            with self.subTest(sid=sid):
                self.play(sid)
                # Refused, the answer is let go of halfway; saved or shown, it would be waited for.
                desktop.wait_until(f"the answer of {sid} let go of",
                                   lambda: self.given_up(f"/player.php/sid/{sid}/v.swf") == 1, 30)
                # In place of the movie before, the player says it has nothing to show.
                desktop.wait_until("the failure page", self.shows_failure, 20)
                self.assert_nothing_reached_out(f"answer-{sid}.png")
        self.assert_nothing_written_by_the_end()

    def test_download_links_clicked_by_a_script_save_nothing(self):
        self.play("XLINK")
        desktop.wait_until("the page's five rounds of clicks", lambda: self.player.reports().get("clicked") == "5", 30)
        # The navigation to an attachment, the page's last act, is let go of
        # halfway, and so is each download of the links that reached the server.
        desktop.wait_until("the navigation's answer let go of", lambda: self.given_up("/payload-navigation"), 30)
        desktop.wait_until("every download let go of",
                           lambda: self.given_up("/payload") == self.player.seen("/payload").count("/payload"), 10)
        self.assertTrue(self.shows(PAGE_COLOUR), "the page stays")
        self.assert_nothing_reached_out("download-links.png")
        self.assert_nothing_written_by_the_end()

    def test_website_data_stays_in_memory(self):
        self.play("XSTORE")
        want = {"local": "100000", "indexeddb": "stored", "cache": "stored"}
        desktop.wait_until("the page's storage", lambda: all(self.player.reports().get(k) == v for k, v in want.items())
                           and "worker" in self.player.reports(), 30)
        self.assert_nothing_reached_out("website-data.png")
        self.assert_nothing_written_by_the_end()

    def test_new_windows_permissions_printing_and_file_dialogs_are_refused(self):
        self.play("XREACH")
        desktop.wait_until("the page", lambda: self.shows(PAGE_COLOUR))
        asked = ("location", "camera", "notifications", "query")
        desktop.wait_until("every permission answered", lambda: all(k in self.player.reports() for k in asked), 30)
        for what in asked:
            self.assertFalse(self.player.reports()[what].startswith("granted"), (what, self.player.reports()))
        # A fifth click, which asks for nothing, follows the last. The program
        # takes the page's asks and the clicks in turn: once a click has
        # reached the page, a window or dialog of the click before is up.
        asks = ("open", "blank", "print", "file")
        for n, what in enumerate(asks + ("clicks",), 1):
            desktop.click_client(self.main, 300, 250)
            desktop.wait_until(f"click {n} ({what})",
                               lambda: what in self.player.reports() and self.player.reports().get("clicks") == str(n))
            if n > 1:
                self.assertEqual(self.program_windows(), [str(self.main)], f"no window after {asks[n - 2]}")
        self.assertEqual(self.player.reports()["open"], "none")
        self.assertEqual(self.player.seen("/opened.html"), [])
        self.assertTrue(self.shows(PAGE_COLOUR), "the page stays")
        self.assert_nothing_reached_out("reach.png")

    def test_endless_dialogs_do_not_bury_the_player(self):
        self.play("XALERT")
        # The first alerts wait for the user, in the control: while one is up
        # the page's script stands at it, and the rest has not run.
        shown = desktop.wait_until("the first alert", self.alert_shown, 20)
        self.assertNotIn("dialogs", self.player.reports())
        desktop.screenshot(os.path.join(ARTIFACTS, "dialog.png"), self.main)
        for n in range(3):
            desktop.click_client(self.main, 300, 250)
            desktop.key("Return")
            if n < 2:
                last = shown
                shown = desktop.wait_until(f"alert {n + 1}", lambda: self.next_alert(last), 20)
        desktop.wait_until("the rest answered at once", lambda: "dialogs" in self.player.reports(), 20)
        # 100 alerts; every later confirm is "no" and every prompt empty.
        self.assertEqual(self.player.reports()["dialogs"], "20,0,0")
        self.assertTrue(self.shows(PAGE_COLOUR))
        # The player takes a new address as before.
        self.play("XLINK")
        desktop.wait_until("the next page", lambda: "clicked" in self.player.reports(), 30)
        self.assert_nothing_reached_out("after-dialogs.png")

    def test_a_page_loading_itself_again_gets_no_more_dialogs(self):
        self.play("XRELOAD")
        # The first alerts wait for the user, in the control: while one is up
        # the page stands at it and has not loaded itself again.
        shown = desktop.wait_until("the first alert", self.alert_shown, 20)
        self.assertNotIn("reloads", self.player.reports())
        for n in range(3):
            desktop.click_client(self.main, 300, 250)
            desktop.key("Return")
            if n < 2:
                last = shown
                shown = desktop.wait_until(f"the alert of load {n + 1}", lambda: self.next_alert(last), 20)
                self.assertNotIn("reloads", self.player.reports())
        # Those of the loads after that are answered at once.
        desktop.wait_until("the page's last load", lambda: "reloads" in self.player.reports(), 20)
        self.assertEqual(self.player.reports()["reloads"], "8")
        self.assert_nothing_reached_out("reloads.png")

    def test_only_the_players_own_host_asks_for_a_password(self):
        # Another host: the player's server on a second address, its requests
        # recorded with the player's.
        self.player.also_on("127.0.0.2")
        self.play("XAUTH")
        # Another host's frame gets its answer as it is, with nobody asked.
        desktop.wait_until("the other host's frame", lambda: "other" in self.player.reports(), 20)
        desktop.wait_until("the own host's frame asked for", lambda: len(self.player.seen("/login")) >= 2, 20)
        # The own host's frame waits for the user's name and password, in
        # the control: the page dimmed under the question, the frame not loaded.
        desktop.wait_until("the login dialog", self.dimmed, 20)
        self.assertNotIn("own", self.player.reports())
        desktop.screenshot(os.path.join(ARTIFACTS, "login.png"), self.main)
        desktop.type_text("someone")
        desktop.key("Tab")
        desktop.type_text("secret")
        desktop.key("Return")
        desktop.wait_until("the own host's frame with the password", lambda: "own" in self.player.reports(), 20)
        self.assertIn(("127.0.0.1:%d" % PLAYER_PORT, "/login"), authorized(self.player))
        self.assertEqual([a for a in authorized(self.player) if a[0].startswith("127.0.0.2")], [])
        self.assert_nothing_reached_out("login-after.png")

    def test_a_hidden_view_asks_for_no_password(self):
        # The notice page's frame gets its server's answer with nobody asked.
        desktop.wait_until("the notice page's frame", lambda: self.notice.seen("/notice-login-done"), 20)
        self.assertEqual(authorized(self.notice), [])
        self.assert_nothing_reached_out("notice-login.png")

    def test_long_addresses_make_short_log_lines(self):
        self.play("XLONG")
        desktop.wait_until("the failed load's line", lambda: "did not load" in self.program.log(), 20)
        self.program.kill_web_processes()
        desktop.wait_until("the crash's line", lambda: "the web process crashed" in self.program.log(), 20)
        lines = [line for line in self.program.log().splitlines() if "telvoro:" in line]
        self.assertTrue(all(len(line) < 800 for line in lines), [line[:300] for line in lines if len(line) >= 800])
        self.assertTrue(any("aaaa..." in line for line in lines), lines)

    def test_the_screen_is_the_users(self):
        self.play("XFULL")
        desktop.wait_until("the page", lambda: self.shows(PAGE_COLOUR))
        screen = desktop.screen_size()
        # The window as the user left it: with and without its frame and bar (F10, F11).
        for shape, keys in (("as started", ()), ("frameless, no bar", ("F10", "F11"))):
            with self.subTest(shape=shape):
                for k in keys:
                    desktop.key(k)
                if keys:
                    desktop.wait_until("no frame", lambda: desktop.frame_extents(self.main) == (0, 0, 0, 0), 5)
                    desktop.wait_until("no bar", lambda: desktop.close(desktop.pixels(desktop.screenshot(
                        os.path.join(ARTIFACTS, "no-bar.png"), self.main, frame=False))[2][22][80], PAGE_COLOUR), 5)
                reports = self.player.reports
                before = (desktop.outer_rect(self.main), desktop.net_wm_state(self.main),
                          desktop.frame_extents(self.main), desktop.geometry(self.main)[2:])
                self.assertIn("_NET_WM_STATE_ABOVE", before[1])
                bar = desktop.screenshot(os.path.join(ARTIFACTS, f"fullscreen-before-{len(keys)}.png"), self.main,
                                         frame=False)
                if keys:
                    self.assertEqual(before[2], (0, 0, 0, 0), "F10 took the frame")
                    self.assertTrue(desktop.close(desktop.pixels(bar)[2][22][80], PAGE_COLOUR), "F11 took the bar")
                # Asked without a click, five times: nothing.
                desktop.wait_until("the scripted requests", lambda: "scripted5" in reports(), 20)
                self.assertTrue(all(reports()[f"scripted{n}"].startswith("refused") for n in range(1, 6)), reports())
                self.assertEqual(desktop.outer_rect(self.main), before[0])

                desktop.click_client(self.main, 300, 250)
                # The page fills the screen (no bar above it, no frame around it)
                # once it is drawn again, and the hint is dark over it at the top
                # (look at the shot: the hint says that Esc leaves). The hint is
                # up for a few seconds only, so the screen is read pixel by
                # pixel, and the hint counts once seen.
                corners = ((2, 2), (80, 22), (screen[0] - 3, screen[1] - 3), (2, screen[1] // 2))
                hint_seen = []
                reader = desktop.Screen()

                def filled():
                    at = lambda x, y: desktop.rgb(reader.pixel(x, y))  # noqa: E731
                    if (sum(at(screen[0] // 2, 36)) < 3 * 64
                            and desktop.close(at(screen[0] // 2 - 240, 36), PAGE_COLOUR)):
                        hint_seen.append(True)
                    return (hint_seen and all(desktop.close(at(x, y), PAGE_COLOUR) for x, y in corners)
                            and desktop.geometry(self.main) == (0, 0) + screen)

                try:
                    desktop.wait_until("the page over the whole screen, and the hint", filled, 20, interval=0.02)
                finally:
                    reader.close()
                desktop.screenshot(os.path.join(ARTIFACTS, f"fullscreen-{len(keys)}.png"))
                # Once the hint has gone, the page is drawn where it was.
                reader = desktop.Screen()
                try:
                    desktop.wait_until("the page where the hint was",
                                       lambda: desktop.close(reader.pixel(screen[0] // 2, 36), PAGE_COLOUR), 20)
                finally:
                    reader.close()
                desktop.screenshot(os.path.join(ARTIFACTS, f"fullscreen-hint-gone-{len(keys)}.png"))

                desktop.key("Escape")
                try:
                    desktop.wait_until("the window as it was", lambda: desktop.outer_rect(self.main) == before[0], 20)
                except desktop.Timeout:
                    self.fail((desktop.outer_rect(self.main), before[0]))
                # The page hears a grant only once the window has taken the screen.
                desktop.wait_until("the page told", lambda: "again2" in reports(), 20)
                after = (desktop.outer_rect(self.main), desktop.net_wm_state(self.main),
                         desktop.frame_extents(self.main), desktop.geometry(self.main)[2:])
                self.assertEqual(after, before)
                # Asked again the moment it was left, with the click used up: nothing.
                self.assertTrue(reports()["again2"].startswith("refused"), reports())
                # Drawn again a moment after the window is back: the bar as it was.
                desktop.wait_until("the bar as it was", lambda: desktop.pixels(desktop.screenshot(
                    os.path.join(ARTIFACTS, f"fullscreen-after-{len(keys)}.png"), self.main, frame=False))[2][22][80]
                    == desktop.pixels(bar)[2][22][80], 10)
                if not keys:
                    self.player.clear()
                    self.play("XFULL")  # the page again, for the second shape
                    desktop.wait_until("the page", lambda: self.shows(PAGE_COLOUR))
        # In full screen the page ends its own web process: the screen comes
        # back all the same, with no Esc.
        before = desktop.outer_rect(self.main)
        self.play("XFULL")
        desktop.wait_until("the page", lambda: self.shows(PAGE_COLOUR))
        desktop.click_client(self.main, 300, 250)
        desktop.wait_until("the page in full screen", lambda: desktop.geometry(self.main) == (0, 0) + screen, 20)
        self.program.kill_web_processes()
        try:
            desktop.wait_until("the window as it was after the crash",
                               lambda: desktop.outer_rect(self.main) == before, 20)
        except desktop.Timeout:
            self.fail((desktop.outer_rect(self.main), before))
        self.assert_nothing_reached_out("fullscreen-last.png")


if __name__ == "__main__":
    PROGRAM, ARTIFACTS = sys.argv[1], sys.argv[2]
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
