"""Helpers for desktop tests that run inside tests/desktop/sandbox.sh: loopback
HTTP servers that record what they are asked, the program under test, and the
X tools (xdotool, xwininfo, xprop, import) that drive and read its windows."""

import ctypes
import http.server
import os
import re
import shutil
import socketserver
import subprocess
import sys
import threading
import time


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


class Server:
    """An HTTP server on 127.0.0.1:port answering from a table of paths
    (path without query -> (content type, body bytes) or (content type, body
    bytes, status)), else the default page or 404, and recording every
    request. It runs on a thread until stop()."""

    def __init__(self, port, pages=None, default=None):
        self.pages = dict(pages or {})
        self.default = default
        self.arrivals = []  # (monotonic time, path, User-Agent) of each request
        self._lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                with server._lock:
                    server.arrivals.append((time.monotonic(), self.path, self.headers.get("User-Agent", "")))
                page = server.pages.get(self.path.split("?")[0], server.default)
                if page is None:
                    body, status, ctype = b"not here", 404, "text/plain"
                else:
                    ctype, body, status = page if len(page) == 3 else (*page, 200)
                self.send_response(status)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self._httpd = LoopbackServer(("127.0.0.1", port), Handler)
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()

    def seen(self, path_prefix):
        with self._lock:
            return [p for _, p, _ in self.arrivals if p.startswith(path_prefix)]

    def first_arrival(self, path_prefix, agent_part=""):
        """When the first request for a path under the prefix, from an agent
        whose User-Agent holds agent_part, arrived; None if none has."""
        with self._lock:
            return next((t for t, p, a in self.arrivals if p.startswith(path_prefix) and agent_part in a), None)

    def stop(self):
        self._httpd.shutdown()
        self._httpd.server_close()


def html(text):
    return ("text/html; charset=utf-8", text.encode("utf-8"))


# --- the program -----------------------------------------------------------------

def finish_test(test, program, servers, artifacts):
    """The end of a test of the real program: the screen as the test left it,
    the program and the servers stopped, and on failure the program's own
    words, which the test runner's output would not show otherwise."""
    screenshot(os.path.join(artifacts, f"{test.id().split('.')[-1]}-end.png"))
    program.stop()
    for server in servers:
        server.stop()
    result = test._outcome.result
    if any(t is test for t, _ in result.failures + result.errors):
        sys.stderr.write(f"--- what telvoro printed ---\n{program.log()}--- end ---\n")


class Program:
    def __init__(self, argv, log_path, env=None):
        self.log_path = log_path
        self._log = open(log_path, "wb")
        # A variable set to None is taken away.
        merged = {k: v for k, v in dict(os.environ, **(env or {})).items() if v is not None}
        self.process = subprocess.Popen(argv, stdout=self._log, stderr=subprocess.STDOUT, env=merged)

    def running(self):
        return self.process.poll() is None

    def stop(self):
        if self.running():
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._log.close()

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")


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

def run(*argv, check=True):
    result = subprocess.run(argv, capture_output=True, text=True)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(argv)}: {result.stderr.strip()}")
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


def click(x, y, button=1):
    run("xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button))


def click_client(window_id, x, y):
    """A click at a point of the window's client area."""
    wx, wy, _, _ = geometry(window_id)
    click(wx + x, wy + y)


def key(*names):
    run("xdotool", "key", "--clearmodifiers", *names)


def type_text(text):
    run("xdotool", "type", "--delay", "5", text)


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
