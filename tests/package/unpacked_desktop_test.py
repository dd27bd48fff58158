#!/usr/bin/env python3
"""The unpacked package's telvoro on a private desktop finds what it brings
under its own prefix: the icon of its windows and the two tutorial pictures
(share/telvoro/). Runs inside tests/desktop/sandbox.sh --online, with the
source tree's assets and Ruffle and the build's install prefix hidden, so that
nothing but the unpacked tree can give them.

    unpacked_desktop_test.py ROOT ARTIFACTS

ROOT holds usr/bin/telvoro of a loopback-configured build.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))
import desktop  # noqa: E402

NOTICE_PAGE = desktop.html(
    '<html><body><h2 class="title content-title">4118</h2>'
    '<div class="clearfix"> <p>http://127.0.0.1:47803/new.tar.gz</p> </div>'
    '<span class="count">浏览3</span></body></html>')
PLAYER_PAGE = desktop.html('<!doctype html><html><body style="margin:0;background:#1e3c78"></body></html>')
PAGES_PORT = 47810


def colours(rows, x0, y0, w, h):
    return {rows[y][x] for y in range(y0, y0 + h, 3) for x in range(x0, x0 + w, 3)}


def main():
    root, artifacts = sys.argv[1], sys.argv[2]
    os.makedirs(artifacts, exist_ok=True)
    failures = []
    player = desktop.Server(47801, default=PLAYER_PAGE)
    notice = desktop.Server(47803, {"/notice.html": NOTICE_PAGE})
    pages = desktop.Server(PAGES_PORT, {"/plain.html": desktop.html("<html><body>no player here</body></html>")})
    program = desktop.Program([os.path.join(root, "usr", "bin", "telvoro")], os.path.join(artifacts, "unpacked.log"),
                              {"TELVORO_RUFFLE_DIR": ""})
    try:
        main_window = desktop.window_named("^Telvoro", 60)
        icon = desktop.run("xprop", "-id", str(main_window), "_NET_WM_ICON", check=False)
        if not icon.startswith("_NET_WM_ICON(CARDINAL) ="):
            failures.append("MainWindow has no icon: %s" % icon[:120])

        desktop.wait_until("the tutorial player at load", lambda: player.seen("/player.php/sid/"), 60)
        desktop.enter_address(main_window, f"http://127.0.0.1:{PAGES_PORT}/plain.html")
        tutorial = desktop.window_named("^图文教程$", 60)

        # Both picture boxes show their pictures: many colours, not the bare window.
        def pictures_shown():
            shot = desktop.screenshot(os.path.join(artifacts, "unpacked-tutorial.png"), tutorial, frame=False)
            _, _, rows = desktop.pixels(shot)
            return len(colours(rows, 2, 30, 424, 120)) > 8 and len(colours(rows, 0, 150, 430, 145)) > 8
        try:
            desktop.wait_until("the tutorial pictures", pictures_shown, 20, 0.5)
        except desktop.Timeout as e:
            failures.append(str(e))
        log = program.log()
        if "not found" in log:
            failures.append("telvoro missed a file: " + " | ".join(l for l in log.splitlines() if "not found" in l))
    except desktop.Timeout as e:
        failures.append(str(e))
    finally:
        desktop.screenshot(os.path.join(artifacts, "unpacked-end.png"))
        program.stop()
        for server in (player, notice, pages):
            server.stop()
    for failure in failures:
        print("FAIL unpacked telvoro: " + failure, flush=True)
    if failures:
        sys.stderr.write("--- what telvoro printed ---\n%s--- end ---\n" % program.log())
        return 1
    print("ok   unpacked telvoro: icon and tutorial pictures from its own prefix", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
