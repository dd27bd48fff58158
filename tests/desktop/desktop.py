"""Helpers for desktop tests that run inside tests/desktop/sandbox.sh: loopback
HTTP servers that record what they are asked, the program under test with its
log and its web processes, and the X tools (xdotool, xwininfo, xprop, import)
that drive and read its windows."""

import collections
import ctypes
import http.server
import os
import re
import shutil
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse


class Timeout(AssertionError):
    pass


def wait_until(what, predicate, timeout=15.0, interval=0.1):
    """Polls until predicate() gives something true, and returns it."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Timeout(f"timed out waiting for {what}")
        time.sleep(interval)


# --- loopback servers ------------------------------------------------------------

class LoopbackServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    """http.server's threading server without its name lookup.

    HTTPServer.server_bind asks for the bound address's fully qualified name
    (socket.getfqdn). Where /etc/hosts has no line for 127.0.0.1 that becomes
    a DNS query, which inside a test's network namespace waits on a server it
    cannot reach, for longer than a test waits for "ready". The name a server
    reports is its address as it stands."""

    daemon_threads = True
    allow_reuse_address = True

    def server_bind(self):
        socketserver.TCPServer.server_bind(self)
        host, port = self.server_address[:2]
        self.server_name, self.server_port = host, port


# A request as the server saw it: when it came (monotonic), its path with the
# query, its headers.
Arrival = collections.namedtuple("Arrival", "at path headers")

# What a server's hook gives back once it has answered a request itself, or
# chosen to leave it unanswered.
ANSWERED = object()


class Server:
    """An HTTP server on host:port (127.0.0.1 unless told) that records every
    request and answers from a table of pages: path without its query ->
    (content type, body) with, where needed, a status and a list of (header,
    value). A content type of None sends no Content-Type; a body may be a
    function that makes it. A path not in the table gets the default page, or
    404.

    hook(server, request), when given, sees each request first (the
    BaseHTTPRequestHandler, its path and headers): it gives the page to answer
    with, None to leave the request to the table, or ANSWERED once it has
    answered by itself (send, hold) or chosen not to; such a connection ends
    there. tls is (certificate, key) for HTTPS. It runs on threads until
    stop()."""

    NOT_FOUND = ("text/plain", b"not here", 404)

    def __init__(self, port, pages=None, default=None, hook=None, host="127.0.0.1", tls=None):
        self.pages = dict(pages or {})
        self.default = default
        self.hook = hook
        self.tls = tls
        self.arrivals = []
        self._lock = threading.Lock()
        self._listeners = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                with server._lock:
                    server.arrivals.append(Arrival(time.monotonic(), self.path, self.headers))
                page = server.hook(server, self) if server.hook else None
                if page is ANSWERED:
                    self.close_connection = True
                    return
                if page is None:
                    page = server.pages.get(self.path.split("?")[0], server.default)
                server.send(self, page if page is not None else server.NOT_FOUND)

            def log_message(self, *args):
                pass

        self._handler = Handler
        self.httpd = self._listen(host, port)

    def _listen(self, host, port):
        httpd = LoopbackServer((host, port), self._handler)
        if self.tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*self.tls)
            httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
        threading.Thread(target=httpd.serve_forever, daemon=True).start()
        self._listeners.append(httpd)
        return httpd

    def also_on(self, host):
        """The same server on another loopback address too, on its port: one
        table, one hook, one record of requests."""
        self._listen(host, self.httpd.server_address[1])

    @staticmethod
    def send(request, page, length=None):
        """Writes page as the answer to request; length is the Content-Length
        it promises, when that is more than the body."""
        ctype, body, status, headers = tuple(page) + (None, b"", 200, ())[len(page):]
        if callable(body):
            body = body()
        request.send_response(status)
        if ctype:
            request.send_header("Content-Type", ctype)
        for name, value in headers:
            request.send_header(name, value)
        request.send_header("Content-Length", str(len(body) if length is None else length))
        request.send_header("Cache-Control", "no-store")
        request.end_headers()
        request.wfile.write(body)
        request.wfile.flush()

    @staticmethod
    def hold(request, seconds):
        """Keeps the request's connection, up to seconds, until the client lets
        go of it; whether it did."""
        request.connection.settimeout(seconds)
        try:
            while request.connection.recv(4096):
                pass
        except TimeoutError:
            return False
        except OSError:
            pass
        return True

    @property
    def requests(self):
        """The path of every request so far, in the order they came."""
        with self._lock:
            return [a.path for a in self.arrivals]

    def seen(self, path_prefix=""):
        return [p for p in self.requests if p.startswith(path_prefix)]

    def first_arrival(self, path_prefix, agent_part=""):
        """When the first request for a path under the prefix, from an agent
        whose User-Agent holds agent_part, arrived; None if none has."""
        with self._lock:
            return next((a.at for a in self.arrivals
                         if a.path.startswith(path_prefix) and agent_part in a.headers.get("User-Agent", "")), None)

    def reports(self, path_prefix="/report?"):
        """What pages told by asking for the prefix with a query: every key and
        value of those queries, the last of each key."""
        out = {}
        for path in self.seen(path_prefix):
            out.update(urllib.parse.parse_qsl(path.split("?", 1)[1]))
        return out

    def clear(self):
        """Forgets the requests so far."""
        with self._lock:
            self.arrivals.clear()

    def stop(self):
        for httpd in self._listeners:
            httpd.shutdown()
            httpd.server_close()


class StallingServer:
    """Takes every connection on 127.0.0.1:port, reads the request and never
    answers. It records each request, in the order the connections were
    accepted, and notices when the client lets go of its connection. stop()
    closes everything."""

    def __init__(self, port):
        self.requests = []  # dicts: path, arrived, closed (monotonic time or None)
        self._lock = threading.Lock()
        self._connections = []
        self._stopping = False
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", port))
        self._listener.listen(16)
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            with self._lock:
                if self._stopping:
                    connection.close()
                    return
                self._connections.append(connection)
                # Recorded in the order of connecting, not of reading: a request
                # made before another stands before it.
                record = {"path": None, "arrived": None, "closed": None}
                self.requests.append(record)
            threading.Thread(target=self._hold, args=(connection, record), daemon=True).start()

    def _hold(self, connection, record):
        data = b""
        try:
            while True:
                chunk = connection.recv(4096)
                if not chunk:
                    break
                data += chunk
                if record["path"] is None and b"\r\n\r\n" in data:
                    path = data.split(b"\r\n", 1)[0].split(b" ")[1].decode("latin-1")
                    with self._lock:
                        record.update(path=path, arrived=time.monotonic())
        except OSError:
            pass
        with self._lock:
            record["closed"] = time.monotonic()

    def seen(self):
        """The requests so far, each once its path has been read."""
        with self._lock:
            return [dict(r) for r in self.requests if r["path"] is not None]

    def connections(self):
        with self._lock:
            return len(self.requests)

    def stop(self):
        with self._lock:
            self._stopping = True
            connections = list(self._connections)
        self._listener.close()
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            connection.close()


def html(text):
    return ("text/html; charset=utf-8", text.encode("utf-8"))


# --- the program -----------------------------------------------------------------

def finish_test(test, program, servers, artifacts):
    """The end of a test of the real program: the screen as the test left it,
    the program and the servers stopped, and on failure the program's own
    words, which the test runner's output would not show otherwise. A web
    process that ended without the test ending it fails the test, whatever
    the test looked at."""
    screenshot(os.path.join(artifacts, f"{test.id().split('.')[-1]}-end.png"))
    program.stop()
    for server in servers:
        server.stop()
    crash = program.unexplained_crashes(exact=True)
    result = test._outcome.result
    if crash or any(t is test for t, _ in result.failures + result.errors):
        sys.stderr.write(f"--- what telvoro printed ---\n{program.log()}--- end ---\n")
    if crash:
        raise AssertionError(crash)


# The player's words for a web process that ended under a control it showed.
# The hidden control of the loopback build's notice page and the player pages
# kept aside say so of the same process too (related views share the front's
# web process), and are left out: counted, one process would count twice.
CRASH_LINE = (r"^telvoro: the web process (?:crashed|ran out of memory) showing "
              r"(?!http://127\.0\.0\.1:47803/)(?!.*; a page kept aside)")


class Program:
    """The program under test, with what it prints (standard output and error
    as they come) in a log file, and the web processes under it."""

    def __init__(self, argv, log_path, env=None, crash_line=CRASH_LINE, cwd=None):
        self.log_path = log_path
        self.crash_line = re.compile(crash_line, re.M)
        self.kills = 0           # times the test killed the web processes
        self.crashes_caused = 0  # web processes it killed then
        self._log = open(log_path, "wb")
        # A variable set to None is taken away.
        merged = {k: v for k, v in dict(os.environ, **(env or {})).items() if v is not None}
        self.process = subprocess.Popen(argv, stdout=self._log, stderr=subprocess.STDOUT, env=merged, cwd=cwd)

    def running(self):
        return self.process.poll() is None

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def crash_lines(self):
        """How many web processes ended, by the program's own words."""
        return len(self.crash_line.findall(self.log()))

    def crashed(self):
        """Why the program cannot be trusted any more: it ended, or more web
        processes ended than the test killed; None while neither."""
        if not self.running():
            return "the program ended (status %s)" % self.process.returncode
        return self.unexplained_crashes()

    def unexplained_crashes(self, exact=False):
        """Why the program's words say a web process ended that the test did
        not end, or (exact, once the program has ended) do not say so of every
        one the test ended; None if neither."""
        if self.crash_lines() > self.crashes_caused or (exact and self.crash_lines() != self.crashes_caused):
            return "a web process ended %d times where the test ended it %d times" % (self.crash_lines(),
                                                                                    self.crashes_caused)
        return None

    def web_processes(self):
        """The ids of the web processes under the program now."""
        return {pid for pid, name, _ in process_tree(self.process.pid) if name == "WebKitWebProcess"}

    def kill_web_processes(self):
        """Kills every web process under the program, as a crash would end them; their ids."""
        web = []
        for pid in sorted(self.web_processes()):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                continue  # it ended by itself before: not one the test ended
            web.append(pid)
        self.crashes_caused += len(web)
        self.kills += bool(web)
        return web

    def stop(self):
        if self.running():
            end_process(self.process)
        self._log.close()


def end_process(process, grace=10):
    """Asked to end, then made to if it will not within the grace."""
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def process_tree(root):
    """(pid, name, names of its ancestors below root) of every process under root."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmd = f.read().split(b"\0")
        except (OSError, ValueError):
            continue
        children.setdefault(ppid, []).append((int(entry), os.path.basename(cmd[0].decode(errors="replace"))))
    tree, stack = [], [(root, [])]
    while stack:
        pid, ancestors = stack.pop()
        for child, name in children.get(pid, []):
            tree.append((child, name, ancestors))
            stack.append((child, ancestors + [name]))
    return tree


def save_stacks(root, path):
    """Every thread's stack of root and of its WebKit processes, into path, when
    gdb is there: what a program that stopped doing anything waits for. A hang
    that shows once in many runs is understood from this or not at all."""
    gdb = shutil.which("gdb")
    if not gdb:
        return
    wanted = [(root, "program")] + [(p, n) for p, n, _ in process_tree(root) if n.startswith("WebKit")]
    with open(path, "w") as out:
        for pid, name in wanted:
            out.write("==== %s (%d)\n" % (name, pid))
            out.flush()
            try:
                subprocess.run([gdb, "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt"],
                               stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, timeout=60)
            except subprocess.TimeoutExpired:
                out.write("gdb took more than 60 s\n")


def tree_cpu_seconds(root):
    """CPU time (user and system) that root and its living descendants have used so far."""
    tick = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in [root] + [p for p, _, _ in process_tree(root)]:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / tick


def tree_pss_kib(root):
    """Proportional set size of root and all its descendants in KiB, and how many processes counted.

    Shared pages are split between the processes that map them, so the sum is what the
    whole tree costs; a process that ends while we read is left out."""
    total = count = 0
    for pid in [root] + [pid for pid, _, _ in process_tree(root)]:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                m = re.search(r"^Pss:\s+(\d+) kB", f.read(), re.M)
        except OSError:
            continue
        if m:
            total += int(m.group(1))
            count += 1
    return total, count


# --- X ---------------------------------------------------------------------------

class CommandFailed(AssertionError):
    pass


def run(*argv, check=True):
    """What the command printed on its standard output. A command that fails
    raises CommandFailed, naming it with its exit status and its standard
    error, unless check is False: a tool that fails unseen leaves a test
    waiting for what never happened."""
    result = subprocess.run(argv, capture_output=True, text=True, errors="replace")
    if check and result.returncode != 0:
        raise CommandFailed(f"{' '.join(argv)}: exit status {result.returncode}: {result.stderr.strip()}")
    return result.stdout


def windows_named(pattern, only_visible=True):
    """Ids of the top-level client windows whose name matches (a regular expression)."""
    argv = ["xdotool", "search"] + (["--onlyvisible"] if only_visible else []) + ["--name", pattern]
    out = run(*argv, check=False)
    return [int(w) for w in out.split()]


def window_named(pattern, timeout=15.0):
    return wait_until(f"a visible window named {pattern}", lambda: (windows_named(pattern) or [None])[0],
                      timeout)


def window_gone(window_id, timeout=10.0):
    wait_until(f"window {window_id} to be unmapped", lambda: not is_viewable(window_id), timeout)


def is_viewable(window_id):
    out = run("xwininfo", "-id", str(window_id), check=False)
    return "Map State: IsViewable" in out


def geometry(window_id):
    """The client area in root coordinates: x, y, width, height."""
    out = run("xwininfo", "-id", str(window_id))
    get = lambda key: int(re.search(rf"{key}:\s+(-?\d+)", out).group(1))
    return get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height")


def frame_extents(window_id):
    """left, right, top, bottom of the window manager's frame."""
    out = run("xprop", "-id", str(window_id), "_NET_FRAME_EXTENTS", check=False)
    m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
    return tuple(int(v) for v in m.groups()) if m else (0, 0, 0, 0)


def outer_rect(window_id):
    x, y, w, h = geometry(window_id)
    left, right, top, bottom = frame_extents(window_id)
    return x - left, y - top, w + left + right, h + top + bottom


def window_name(window_id):
    out = subprocess.run(["xdotool", "getwindowname", str(window_id)], capture_output=True).stdout
    return out.decode("utf-8", "replace").rstrip("\n")


def net_wm_state(window_id):
    return run("xprop", "-id", str(window_id), "_NET_WM_STATE", check=False)


def screen_size():
    out = run("xdpyinfo")
    m = re.search(r"dimensions:\s+(\d+)x(\d+)", out)
    return int(m.group(1)), int(m.group(2))


def pointer():
    """Where the pointer is, in root coordinates."""
    out = run("xdotool", "getmouselocation", "--shell")
    where = dict(line.split("=", 1) for line in out.split())
    return int(where["X"]), int(where["Y"])


def click(x, y, button=1):
    # mousemove --sync waits for the pointer to move, which it never does when
    # it is there already: then xdotool waits seconds before it gives up.
    if pointer() != (x, y):
        run("xdotool", "mousemove", "--sync", str(x), str(y))
    run("xdotool", "click", str(button))


def click_client(window_id, x, y):
    """A click at a point of the window's client area."""
    wx, wy, _, _ = geometry(window_id)
    click(wx + x, wy + y)


def key(*names):
    run("xdotool", "key", "--clearmodifiers", *names)


def type_text(text):
    run("xdotool", "type", "--delay", "5", text)


def enter_address(window_id, address, button=False):
    """The address typed into MainWindow's address box in place of what it
    held (nothing for an empty address), then Return, or with button a click
    on the button beside the box."""
    click_client(window_id, 80, 22)  # into 编辑框1
    key("ctrl+a", "BackSpace")
    if address:
        type_text(address)
    if button:
        width = geometry(window_id)[2]
        click_client(window_id, width - 85 + 40, 22)  # 超级按钮1
    else:
        key("Return")


def rgb(colour):
    """A colour as (r, g, b), from that or from "RRGGBB"."""
    if isinstance(colour, str):
        return tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
    return tuple(colour)


def close(a, b, tolerance=24):
    """Whether two colours, each (r, g, b) or "RRGGBB", are within tolerance
    of each other in every channel."""
    return all(abs(x - y) <= tolerance for x, y in zip(rgb(a), rgb(b)))


class Screen:
    """Single pixels of the root window, read straight from the X server:
    cheap enough to poll every few milliseconds, which a screenshot is not."""

    def __init__(self):
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetPixel.restype = ctypes.c_ulong
        x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display")
        self.root = x.XDefaultRootWindow(self.display)

    def pixel(self, px, py):
        """The colour at (px, py) of the root window as RRGGBB."""
        image = self.x.XGetImage(self.display, self.root, px, py, 1, 1, 0xFFFFFF, 2)  # ZPixmap
        value = self.x.XGetPixel(image, 0, 0)
        self.x.XDestroyImage(image)
        return "%06X" % (value & 0xFFFFFF)

    def sample(self, points):
        """The colours at many points of the root window as RRGGBB, read in one
        request: the rectangle around them, taken at one moment."""
        x0, y0 = min(x for x, _ in points), min(y for _, y in points)
        width, height = max(x for x, _ in points) - x0 + 1, max(y for _, y in points) - y0 + 1
        image = self.x.XGetImage(self.display, self.root, x0, y0, width, height, 0xFFFFFF, 2)  # ZPixmap
        values = [self.x.XGetPixel(image, x - x0, y - y0) for x, y in points]
        self.x.XDestroyImage(image)
        return ["%06X" % (value & 0xFFFFFF) for value in values]

    def close(self):
        self.x.XCloseDisplay(self.display)


def screenshot(path, window_id=None, frame=True):
    """A PNG of the whole screen, or of one window (with its frame when asked)."""
    if window_id is None:
        run("import", "-window", "root", path)
        return path
    x, y, w, h = outer_rect(window_id) if frame else geometry(window_id)
    run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path)
    return path


def client_pixels(window_id, path):
    """(width, height, rows) of the window's client area, shot into path."""
    return pixels(screenshot(path, window_id, frame=False))


def pixels(path):
    """(width, height, rows): the picture as rows of (r, g, b) tuples."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(m.group(1)), int(m.group(2))
    body = data[m.end():]
    rows = []
    for y in range(height):
        row = body[y * width * 3:(y + 1) * width * 3]
        rows.append([tuple(row[i:i + 3]) for i in range(0, len(row), 3)])
    return width, height, rows


# --- what a screen reader reads ------------------------------------------------

# The program's environment for a test that reads it through the accessibility
# tree: the private desktop leaves the toolkit's bridge off for everyone else.
WITH_ACCESSIBILITY = {"NO_AT_BRIDGE": None, "GTK_A11Y": None}


class AccessibilityBus:
    """The desktop's accessibility bus, as a session starts it: the launcher
    owns org.a11y.Bus on the session bus and gives the bus's address to the
    toolkits, which then publish their trees on it. Ready once it answers."""

    def __init__(self):
        self.process = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Asked of the bus itself: a call to org.a11y.Bus would start a launcher
        # of the bus's own, which this one would then give way to.
        wait_until("the accessibility bus", lambda: self.process.poll() is not None or "boolean true" in subprocess.run(
            ["dbus-send", "--session", "--dest=org.freedesktop.DBus", "--print-reply", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"], capture_output=True, text=True).stdout,
            15, 0.05)
        if self.process.poll() is not None:
            raise AssertionError("the accessibility bus launcher ended (status %s)" % self.process.returncode)

    def stop(self):
        end_process(self.process)


def headings(pid):
    """The headings on show in the program with process id pid, as a screen
    reader reads them: the name of each node of the heading role in its
    accessibility tree that is showing, the web pages' included (their own
    processes publish them). A hidden control's page is in the tree too, not
    showing."""
    code = r"""
import sys, gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
pid = int(sys.argv[1])
def walk(node, depth):
    if node is None or depth > 80:
        return
    if node.get_role() == Atspi.Role.HEADING and node.get_state_set().contains(Atspi.StateType.SHOWING):
        print(node.get_name().replace("\n", " ").strip())
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), depth + 1)
desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None and app.get_process_id() == pid:
        walk(app, 0)
"""
    # Apart from the test: a tree of a process that goes away mid-walk can
    # hold the reader on D-Bus for its full timeout. Debian's Python, where
    # Debian's introspection bindings are.
    python = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable
    try:
        out = subprocess.run([python, "-c", code, str(pid)], capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        return []
    return [line for line in out.stdout.splitlines() if line]
