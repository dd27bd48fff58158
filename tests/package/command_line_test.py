#!/usr/bin/env python3
"""Both commands' manners: --help and --version on standard output with exit 0,
wrong options and arguments with a usage line on standard error and exit 2,
all without a display (DISPLAY and WAYLAND_DISPLAY are taken away).

    command_line_test.py TELVORO TELVORO_RESOLVE VERSION
"""

import os
import subprocess
import sys
import unittest

TELVORO = RESOLVE = VERSION = None

NO_DISPLAY = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
# No session bus either: a telvoro of the caller's desktop must not be reached.
NO_DISPLAY["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/telvoro-test-bus"


def run(*argv):
    result = subprocess.run(argv, capture_output=True, env=NO_DISPLAY, timeout=30)
    return result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")


class CommandLine(unittest.TestCase):
    def check(self, argv, code, out=(), err=(), no_out=False, no_err=False):
        got_code, got_out, got_err = run(*argv)
        with self.subTest(argv=argv[1:]):
            self.assertEqual(got_code, code, f"stdout {got_out!r} stderr {got_err!r}")
            for part in out:
                self.assertIn(part, got_out)
            for part in err:
                self.assertIn(part, got_err)
            if no_out:
                self.assertEqual(got_out, "")
            if no_err:
                self.assertEqual(got_err, "")

    def test_telvoro(self):
        usage = "usage: telvoro "
        cases = [
            # argv, exit code, on stdout, on stderr, stdout empty, stderr empty
            (["--help"], 0, ["--version", "--help-gtk", "F10"], [], False, True),
            (["-h"], 0, ["--version"], [], False, True),
            (["--help-gtk"], 0, ["--display=DISPLAY"], [], False, True),
            (["--version"], 0, [f"telvoro {VERSION}\n"], [], False, True),
            # GTK's own options are read, and opening no display for them.
            (["--display=:99", "--version"], 0, [f"telvoro {VERSION}\n"], [], False, True),
            (["--display", ":99", "--class", "Other", "--version"], 0, [f"telvoro {VERSION}\n"], [], False, True),
            (["--bogus"], 2, [], [usage, "--bogus"], True, False),
            (["-x"], 2, [], [usage], True, False),
            (["--version=1"], 2, [], [usage], True, False),
            (["--display"], 2, [], [usage, "--display"], True, False),
            (["--help"], 0, ["[ADDRESS]"], [], False, True),
            # One address at most, on one line; checked before any display or bus.
            (["http://127.0.0.1/a", "http://127.0.0.1/b"], 2, [], [usage, "http://127.0.0.1/b"], True, False),
            (["--", "http://127.0.0.1/a", "--version"], 2, [], [usage, "--version"], True, False),
            (["http://127.0.0.1/a", "--bogus"], 2, [], [usage, "--bogus"], True, False),
            (["http://127.0.0.1/a\nhttp://127.0.0.1/b"], 2, [], [usage], True, False),
            ([""], 2, [], [usage], True, False),
        ]
        for args, code, out, err, no_out, no_err in cases:
            self.check([TELVORO] + args, code, out, err, no_out, no_err)
        # Its exact version line, nothing more.
        self.assertEqual(run(TELVORO, "--version")[1], f"telvoro {VERSION}\n")

    def test_telvoro_without_display_after_reading_its_options(self):
        # Nothing wrong with the command line: the toolkit tries the display and
        # fails with 1, as the man page says, not with a usage error. Whatever
        # session bus the caller has, the test's own: no other instance is
        # handed the address.
        for args in ([], ["http://127.0.0.1:9/v.html"], ["--", "-looks-like-an-option"]):
            with self.subTest(args=args):
                code, out, err = run(TELVORO, *args)
                self.assertEqual(code, 1, err)
                self.assertIn("cannot open display", err)
                self.assertNotIn("usage", err)

    def test_telvoro_resolve(self):
        usage = "usage: telvoro-resolve [--explain] ADDRESS"
        cases = [
            (["--help"], 0, ["Usage: telvoro-resolve", "--version", "Exit status"], [], False, True),
            (["-h"], 0, ["Usage: telvoro-resolve"], [], False, True),
            (["--version"], 0, [f"telvoro-resolve {VERSION}\n"], [], False, True),
            # No longer taken for an address.
            (["--bogus"], 2, [], [usage, "--bogus"], True, False),
            (["-x", "http://127.0.0.1:9/"], 2, [], [usage], True, False),
            ([], 2, [], [usage], True, False),
            (["http://127.0.0.1:9/a", "http://127.0.0.1:9/b"], 2, [], [usage], True, False),
            (["--"], 2, [], [usage], True, False),
            # After "--" a dash begins an address; a word naming no host: 1, silently.
            (["--", "-not-an-address"], 1, [], [], True, True),
            # Nothing listens there: the page never came, 3, and stderr says so.
            (["--", "http://127.0.0.1:9/"], 3, [], ["http://127.0.0.1:9/", "refused"], True, False),
            (["--explain", "http://127.0.0.1:9/"], 3, [], ["http://127.0.0.1:9/"], True, False),
            # The options come first; a help asked for after an address is still help.
            (["http://127.0.0.1:9/", "--help"], 0, ["Usage: telvoro-resolve"], [], False, True),
        ]
        for args, code, out, err, no_out, no_err in cases:
            self.check([RESOLVE] + args, code, out, err, no_out, no_err)
        self.assertEqual(run(RESOLVE, "--version")[1], f"telvoro-resolve {VERSION}\n")


if __name__ == "__main__":
    TELVORO, RESOLVE, VERSION = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
