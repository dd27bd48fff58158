"""The measuring part of bench/handover.sh, run inside tests/desktop/sandbox.sh."""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "desktop"))
import desktop  # noqa: E402

PLAYER_PORT, NOTICE_PORT, PAGES_PORT = 47801, 47803, 47810


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--telvoro", required=True)
    parser.add_argument("--tutorial-id", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    blank = desktop.html("<!doctype html><html><body></body></html>")
    ids = [f"XBENCH{i}" for i in range(args.runs)]
    player = desktop.Server(PLAYER_PORT, {f"/player.php/sid/{v}/v.swf": blank for v in ids + [args.tutorial_id]})
    notice = desktop.Server(NOTICE_PORT, {"/notice.html": desktop.html(
        '<h2 class="title content-title">4118</h2><span class="count">浏览1</span>')})
    pages = desktop.Server(PAGES_PORT, {f"/v_show/id_{v}.html": desktop.html(
        f'<embed name="player" value="http://127.0.0.1:{PLAYER_PORT}/player.php/sid/{v}/v.swf" >') for v in ids})
    program = desktop.Program([args.telvoro], args.log)
    status = 0
    try:
        main_window = desktop.window_named("^Telvoro", 60)
        desktop.wait_until("the start-up sequence",
                           lambda: desktop.window_name(main_window).startswith("Telvoro 使用人数"), 60)
        desktop.wait_until("the tutorial player", lambda: player.seen(f"/player.php/sid/{args.tutorial_id}/"), 60)

        references, handovers, plays = [], [], []
        for v in ids:
            start = time.monotonic()
            subprocess.run([args.telvoro, "--version"], capture_output=True, check=True)
            references.append(time.monotonic() - start)

            start = time.monotonic()
            result = subprocess.run([args.telvoro, f"http://127.0.0.1:{PAGES_PORT}/v_show/id_{v}.html"],
                                    capture_output=True, timeout=60)
            handovers.append(time.monotonic() - start)
            if result.returncode != 0:
                raise AssertionError(f"the second start ended with {result.returncode}: {result.stderr!r}")
            arrived = desktop.wait_until(f"the player of {v}", lambda: player.first_arrival(f"/player.php/sid/{v}/"), 60)
            plays.append(arrived - start)
        if len(desktop.windows_named("^Telvoro")) != 1:
            raise AssertionError("more than one main window")

        handover, reference, play = (statistics.median(x) for x in (handovers, references, plays))
        print(f"second start handed over and ended: median {handover * 1000:.0f} ms of {len(handovers)} "
              f"({', '.join(f'{x * 1000:.0f}' for x in handovers)} ms)")
        print(f"reference, telvoro --version: median {reference * 1000:.0f} ms; ratio {handover / reference:.1f}")
        print(f"from the second start to the first instance asking for the handed page's player: "
              f"median {play * 1000:.0f} ms")
    except AssertionError as error:
        print(f"handover: {error}", file=sys.stderr)
        status = 1
    finally:
        program.stop()
        for server in (player, notice, pages):
            server.stop()
    return status


if __name__ == "__main__":
    sys.exit(main())
