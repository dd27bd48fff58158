#!/usr/bin/env python3
"""The tests' HTTP servers start and answer without looking any name up.

A machine whose /etc/hosts has no line for 127.0.0.1 turns a name lookup into
a DNS query that, inside a test's network namespace, waits many seconds for a
server it cannot reach. Here every lookup function of the socket module fails
the test instead; numeric addresses still pass through getaddrinfo, as
connecting to 127.0.0.1 needs.

    servers_no_lookup_test.py
"""

import http.client
import ipaddress
import os
import re
import socket
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "ruffle"))
sys.path.insert(0, os.path.join(SOURCE, "bench"))

# Put in place before any server module is imported; also run by the notice
# server's child process.
FORBID = r'''
import ipaddress, socket
lookups = []
def _forbidden(name):
    def lookup(*args, **kwargs):
        lookups.append((name, args))
        raise OSError("name lookup %s%r in a test server" % (name, args))
    return lookup
for _name in ("getfqdn", "gethostbyaddr", "gethostbyname", "gethostbyname_ex", "getnameinfo", "gethostname"):
    setattr(socket, _name, _forbidden(_name))
_getaddrinfo = socket.getaddrinfo
def _numeric_only(host, *args, **kwargs):
    if host is not None:
        try:
            ipaddress.ip_address(host.decode() if isinstance(host, bytes) else host)
        except ValueError:
            return _forbidden("getaddrinfo")(host, *args)
    return _getaddrinfo(host, *args, **kwargs)
socket.getaddrinfo = _numeric_only
'''
exec(FORBID)  # noqa: S102 - the same guard in this process


def get(port, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


class ServersLookNoNameUp(unittest.TestCase):
    def tearDown(self):
        self.assertEqual(lookups, [])
        lookups.clear()

    def test_desktop_server(self):
        import desktop
        server = desktop.Server(0, {"/a": desktop.html("a")})
        try:
            port = server.httpd.server_address[1]
            self.assertEqual(server.httpd.server_name, "127.0.0.1")
            self.assertEqual(get(port, "/a")[0], 200)
            self.assertEqual(get(port, "/missing")[0], 404)
            self.assertEqual(server.seen("/"), ["/a", "/missing"])
        finally:
            server.stop()

    def test_flash_test_and_bench_servers(self):
        import flash_test
        import ruffle as bench_ruffle
        for module, make, path in ((flash_test, flash_test.serve, "/player/v.swf"),
                                   (bench_ruffle, lambda: bench_ruffle.Server({"/p": ("text/html", b"p")}), "/p")):
            with self.subTest(module=module.__name__):
                saved = module.PORT
                module.PORT = 0  # any free port: the real ones may be busy outside a sandbox
                try:
                    server = make()
                finally:
                    module.PORT = saved
                try:
                    port = server.httpd.server_address[1]
                    self.assertEqual(get(port, path)[0], 200)
                    self.assertEqual(get(port, "/nothing-here")[0], 404)  # the page for what is not there too
                finally:
                    server.stop()

    def test_notice_server_says_ready_and_serves(self):
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        log = os.path.join(os.environ.get("TMPDIR", "/tmp"), "notice-no-lookup-%d.log" % os.getpid())
        script = os.path.join(HERE, "notice_server.py")
        child = FORBID + (
            "import runpy, sys\n"
            "sys.argv = %r\n"
            "sys.path.insert(0, %r)\n"
            "runpy.run_path(%r, run_name='__main__')\n"
            % ([script, "--port", str(port), "--page", os.path.join(SOURCE, "shell/notice/notice.html"),
                "--log", log, "--lifetime", "20"], HERE, script))
        process = subprocess.Popen([sys.executable, "-c", child], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            self.assertEqual(process.stdout.readline(), b"ready\n", process.stderr.read1() if process.poll() else b"")
            status, body = get(port, "/notice.html")
            self.assertEqual(status, 200)
            self.assertIn(b"content-title", body)
            self.assertEqual(get(port, "/other")[0], 404)
        finally:
            process.terminate()
            _, errors = process.communicate(timeout=10)
            if os.path.exists(log):
                os.remove(log)
        self.assertNotIn(b"name lookup", errors)

    def test_no_other_http_server_in_the_tests(self):
        """A server made straight from http.server or socketserver would look its name up again."""
        made = re.compile(r"\b(?:http\.server\.(?:Threading)?HTTPServer|socketserver\.(?:Threading)?TCPServer)\s*\(")
        offenders = []
        for top in ("tests", "bench", "scripts"):
            for folder, _, files in os.walk(os.path.join(SOURCE, top)):
                for name in files:
                    if name.endswith(".py"):
                        path = os.path.join(folder, name)
                        with open(path, encoding="utf-8") as f:
                            if made.search(f.read()):
                                offenders.append(os.path.relpath(path, SOURCE))
        self.assertEqual(offenders, [], "use desktop.LoopbackServer")


if __name__ == "__main__":
    unittest.main(verbosity=2)
