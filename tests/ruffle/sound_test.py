#!/usr/bin/env python3
"""What the user hears, on a private desktop (tests/desktop/sandbox.sh --online)
with a PulseAudio server of the test's own: a null sink as the default, its
monitor recorded with parec, the level of each tenth of a second read from
the recording (kept as FLAC, made with sox).

    sound_test.py --telvoro PATH --artifacts DIR CASE...

Each case starts the program afresh and runs its steps in turn: an address
entered (or the start, a crash, the window closed), then what must be heard,
the tone's level within 3 dB or silence, and where asked a colour on screen.
Movies with a 1 kHz tone are made by make_swf.py; a WebM (VP8, Vorbis) and
MP4s (H.264, AAC) with the same tone by gst-launch-1.0 at the start.
"""

import argparse
import array
import glob
import math
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flash_test as ft  # noqa: E402
import desktop  # noqa: E402  (beside flash_test's on the path)
import make_swf  # noqa: E402

# The tone's peak is -9 dBFS, so a sine's RMS is 3 dB below: what the sink must carry.
TONE_DB = -9.0
TONE_RMS_DB = TONE_DB - 10 * math.log10(2)
SILENCE_DB = -50.0
RATE = 44100
GREEN, ORANGE, PINK, WHITE = ft.GREEN, ft.ORANGE, ft.PAGE_PINK, ft.WHITE


def page_with_video(source, muted=False):
    return ft.html("<video src='%s' autoplay loop%s style='position:fixed;left:0;top:0;width:100%%;height:100%%;"
                   "object-fit:fill'></video>" % (source, " muted" if muted else ""))


def shows(path, port=ft.PORT):
    """A video page of the third site whose player address is PATH."""
    return ("text/html", ("<param name='movie' value=\"http://127.0.0.1:%d%s;autoplay=0\">" % (port, path)).encode())


TONE = (1000, TONE_DB, 120)
ROUTES = {
    "/movies/tone.swf": (ft.FLASH, ft.movie(GREEN, tone=TONE)),
    "/movies/tone-orange.swf": (ft.FLASH, ft.movie(ORANGE, tone=TONE)),
    "/pages/webm.html": ("text/html", page_with_video("/media/tone.webm")),
    "/pages/h264.html": ("text/html", page_with_video("/media/h264.mp4", muted=True)),
    "/pages/h264-aac.html": ("text/html", page_with_video("/media/h264-aac.mp4")),
    # A page that starts its videos with sound, then mutes one and pauses the
    # other once they play, and says so.
    "/pages/quiet.html": ("text/html", ft.html(
        "<video id=a src='/media/tone.webm' autoplay loop></video><video id=b src='/media/tone.webm' autoplay loop>"
        "</video><script>var left = 2; function done() { if (--left === 0) fetch('/beacon?quiet'); }"
        "a.addEventListener('playing', function () { setTimeout(function () { a.muted = true; done(); }, 500); },"
        " {once: true});"
        "b.addEventListener('playing', function () { setTimeout(function () { b.pause(); done(); }, 500); },"
        " {once: true});</script>")),
    "/show/quiet.html": shows("/pages/quiet.html"),
    "/show/tone.html": shows("/movies/tone.swf"),
    "/show/tone-other.html": shows("/movies/tone-orange.swf", ft.OTHER_PORT),
    "/show/webm.html": shows("/pages/webm.html"),
    "/show/h264.html": shows("/pages/h264.html"),
    "/show/h264-aac.html": shows("/pages/h264-aac.html"),
}

# gst-launch-1.0 pipelines (video part, audio part or None) for the media files.
VIDEO = ("videotestsrc num-buffers=50 pattern=solid-color foreground-color=0xff%s ! "
         "video/x-raw,width=320,height=240,framerate=10/1 ! " % GREEN)
AUDIO = ("audiotestsrc wave=sine freq=1000 volume=%.4f samplesperbuffer=4410 num-buffers=50 ! "
         "audio/x-raw,rate=44100,channels=1 ! audioconvert ! " % 10 ** (TONE_DB / 20))
MEDIA = {
    "/media/tone.webm": ("video/webm", VIDEO + "vp8enc ! webmmux name=m ! filesink location=OUT",
                         AUDIO + "vorbisenc ! m."),
    "/media/h264.mp4": ("video/mp4", VIDEO + "x264enc ! video/x-h264,profile=baseline ! mp4mux name=m ! "
                        "filesink location=OUT", None),
    "/media/h264-aac.mp4": ("video/mp4", VIDEO + "x264enc ! video/x-h264,profile=baseline ! mp4mux name=m ! "
                            "filesink location=OUT", AUDIO + "avenc_aac ! m."),
}

# What each step does, and what must follow: ("enter", page path) | ("start",) |
# ("crash",) | ("close",); then "sound" or "silence", and a colour at the middle
# of the player, a beacon the page sends first, or None; or "log" and a line
# the log must hold.
CASES = {
    # Every way a movie or a page's media starts: each sounds, from the first on,
    # with no click; a page after a movie is silent; closing the window ends all.
    "sound-movies": [
        (("start",), "silence", ft.TEAL),
        (("enter", "/show/tone.html"), "sound", GREEN),          # the first movie
        (("enter", "/show/page.html"), "silence", PINK),         # a page after a movie
        (("enter", "/show/tone.html"), "sound", GREEN),          # a movie after a page
        (("enter", "/show/tone-other.html"), "sound", ORANGE),   # another site's movie
        (("crash",), "sound", ORANGE),                           # a movie after a crash
        (("enter", "/show/webm.html"), "sound", None),           # HTML5 <video autoplay>, WebM with Vorbis
        (("enter", "/show/quiet.html"), "silence", "/beacon?quiet"),  # a page mutes and pauses its media
        (("close",), "silence", None),
    ],
    # The tutorial movie at start sounds too.
    "sound-start": [
        (("start",), "sound", GREEN),
    ],
    # The hidden notice page never sounds, even with a video that autoplays.
    "sound-hidden-notice": [
        (("start",), "silence", ft.TEAL),
    ],
    # H.264 plays with GStreamer's decoders installed: a muted video is seen, one with AAC heard.
    "h264": [
        (("start",), "silence", ft.TEAL),
        (("enter", "/show/h264.html"), "silence", GREEN),
        (("enter", "/show/h264-aac.html"), "sound", GREEN),
    ],
    # Without a decoder the video stays black or silent, and one line of the
    # log names what is missing.
    "h264-no-decoder": [
        (("start",), "silence", ft.TEAL),
        (("enter", "/show/h264.html"), "log", "could not be decoded (http://127.0.0.1:%d/media/h264.mp4): "
                                               "no GStreamer decoder here for H.264" % ft.PORT),
    ],
    "aac-no-decoder": [
        (("start",), "silence", ft.TEAL),
        (("enter", "/show/h264-aac.html"), "log", "a page's sound could not be decoded "
                                                  "(http://127.0.0.1:%d/media/h264-aac.mp4): "
                                                  "no GStreamer decoder here for AAC" % ft.PORT),
    ],
}
# GStreamer's plugins that decode a format, hidden (in the sandbox's own mount
# namespace) as if they were not installed.
NO_DECODER = {
    "h264-no-decoder": ["libgstlibav.so", "libgstopenh264.so", "libgstva.so", "libgstv4l2codecs.so", "libgstnvcodec.so"],
    "aac-no-decoder": ["libgstlibav.so", "libgstfaad.so", "libgstfdkaac.so"],
}


def hide_plugins(names):
    hidden = []
    for name in names:
        for path in glob.glob("/usr/lib/*/gstreamer-1.0/" + name):
            desktop.run("mount", "--bind", "/dev/null", path)
            hidden.append(path)
    return hidden


def make_media(folder):
    for path, (content_type, video, audio) in MEDIA.items():
        out = os.path.join(folder, os.path.basename(path))
        pipeline = video.replace("OUT", out) + (" " + audio if audio else "")
        desktop.run("gst-launch-1.0", "-q", *pipeline.split())
        with open(out, "rb") as f:
            ROUTES[path] = (content_type, f.read())


class Sink:
    """A PulseAudio server of our own with a null sink as its default, and its
    monitor recorded to a file from the start."""

    def __init__(self, folder):
        self.raw = os.path.join(folder, "sink.raw")
        self.log = open(os.path.join(folder, "pulseaudio.log"), "w")
        self.server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--log-target=stderr",
             "-L", "module-native-protocol-unix", "-L", "module-null-sink sink_name=telvoro_test"],
            stdout=self.log, stderr=self.log)
        desktop.wait_until("PulseAudio", self.answers, 20)
        desktop.run("pactl", "set-default-sink", "telvoro_test")
        self.recorder = subprocess.Popen(["parec", "-d", "telvoro_test.monitor", "--raw", "--format=s16le",
                                          "--rate=%d" % RATE, "--channels=1", "--latency-msec=20"],
                                         stdout=open(self.raw, "wb"), stderr=self.log)
        time.sleep(0.5)

    def answers(self):
        """Whether the server takes requests yet."""
        if self.server.poll() is not None:
            raise RuntimeError("PulseAudio did not start")
        try:
            desktop.run("pactl", "info")
        except desktop.CommandFailed:
            return False
        return True

    def levels(self, seconds, offset=None):
        """The RMS level in dBFS of each tenth of a second of the last SECONDS
        recorded, or of those from OFFSET in the recording on (full scale is
        32768, as sox counts it)."""
        size = os.path.getsize(self.raw)
        tenth = RATE // 10 * 2
        count = int(seconds * 10)
        if offset is None:
            start = max(0, size // tenth * tenth - count * tenth)
        else:
            start = -(-offset // tenth) * tenth
        with open(self.raw, "rb") as f:
            f.seek(start)
            data = f.read(count * tenth)
        out = []
        for i in range(0, len(data) - tenth + 1, tenth):
            samples = memoryview(data[i:i + tenth]).cast("h")
            rms = math.sqrt(sum(v * v for v in samples) / len(samples))
            out.append(20 * math.log10(rms / 32768) if rms else -200.0)
        return out

    def sound_ends(self, offset):
        """Seconds from OFFSET in the recording to the end of its last loud tenth."""
        with open(self.raw, "rb") as f:
            f.seek(offset)
            data = f.read()
        tenth = RATE // 10 * 2
        last = 0
        for i in range(0, len(data) - tenth + 1, tenth):
            samples = memoryview(data[i:i + tenth]).cast("h")
            if max(abs(v) for v in samples) > 32768 * 10 ** (SILENCE_DB / 20):
                last = i // tenth + 1
        return last / 10

    def stop(self):
        for proc in (self.recorder, self.server):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


def heard(sink, want, timeout, offset=None):
    """Waits until the last second holds the tone at its level (every tenth
    within 3 dB), or for a second and a half of silence; the failure, or None.
    A timeout of 0 looks once; with OFFSET, at the span from there in the
    recording."""
    levels = []

    def as_wanted():
        if want == "sound":
            levels[:] = sink.levels(1.0, offset)
            return len(levels) == 10 and all(abs(level - TONE_RMS_DB) <= 3 for level in levels)
        levels[:] = sink.levels(1.5, offset)
        return len(levels) == 15 and all(level < SILENCE_DB for level in levels)
    try:
        desktop.wait_until(want, as_wanted, timeout, 0.25)
    except desktop.Timeout:
        return "wanted %s, heard %s dB in the last tenths" % (
            "the tone at %.1f dB" % TONE_RMS_DB if want == "sound" else "silence", [round(v, 1) for v in levels])
    return None


def silent_until_own_tone(sink, offset):
    """Plays the tone into the sink from here, after everything the program
    has started: anything of the program's would have reached the sink before
    it. Silence from OFFSET in the recording up to the test's own tone, and
    that tone recorded, or the failure."""
    own_at = os.path.getsize(sink.raw)
    amplitude = 32768 * 10 ** (TONE_DB / 20)
    tone = array.array("h", (int(amplitude * math.sin(2 * math.pi * 1000 * i / RATE)) for i in range(int(1.2 * RATE))))
    subprocess.run(["pacat", "-d", "telvoro_test", "--raw", "--format=s16le", "--rate=%d" % RATE, "--channels=1"],
                   input=tone.tobytes(), check=True, timeout=30)
    desktop.wait_until("the test's own tone recorded", lambda: len(sink.levels(1.2, own_at)) == 12, 10, 0.1)
    before = sink.levels((own_at - offset) / 2 / RATE, offset)
    loud = [i for i, level in enumerate(before) if level >= SILENCE_DB]
    if loud:
        return "sound %.1f s after the start, before the test's own tone: %s dB" % (
            loud[0] / 10, [round(before[i], 1) for i in loud[:10]])
    own = sink.levels(1.2, own_at)
    if not any(abs(level - TONE_RMS_DB) <= 3 for level in own):
        return "the test's own tone was not recorded: %s dB" % [round(v, 1) for v in own]
    return None


def colour_shown(shot, origin, colour, tolerance):
    x0, y0, _ = origin
    got = ft.pixels(shot, [(x0 + 340, y0 + 250)])[0]
    return desktop.close(got, colour, tolerance), got


def crash_the_player(program, showing):
    """Kills the web processes as a crash would, and proves it was the
    player's: each killed process is gone, and the program says a web process
    ended under the address it was showing. The problem, or None."""
    said = lambda: [line for line in program.log().splitlines() if program.crash_line.match(line)]  # noqa: E731
    before = len(said())
    killed = set(program.kill_web_processes())
    if not killed:
        return "no web process to kill"
    try:
        desktop.wait_until("the killed web processes gone", lambda: not killed & program.web_processes(), 10)
    except desktop.Timeout:
        return "the killed web processes %s are still there" % sorted(killed & program.web_processes())
    try:
        desktop.wait_until("the end of the process showing %s" % showing,
                           lambda: any(showing in line for line in said()[before:]), 10)
    except desktop.Timeout:
        return "no web process ended showing %s: %r" % (showing, said()[before:])
    return None


def run_case(name, steps, args, server, other, env):
    prefix = os.path.join(args.artifacts, name)
    shot = prefix + ".png"
    notice_page = os.path.join(ft.SOURCE, "shell/notice/notice.html")
    if name == "sound-hidden-notice":
        # The notice page plays a video, a movie and a tone of its own with
        # sound in its hidden control, and says when its tone runs.
        notice_page = os.path.join(os.path.dirname(prefix), name + ".notice.html")
        with open(notice_page, "w") as f:
            f.write(page_with_video("http://127.0.0.1:%d/media/tone.webm" % ft.PORT).decode().replace(
                "</body>", "<embed src='http://127.0.0.1:%d/movies/tone.swf' type='application/x-shockwave-flash' "
                "width='320' height='240'><script>var c = new AudioContext(), o = c.createOscillator(), "
                "g = c.createGain(); g.gain.value = 0.35; o.frequency.value = 1000; o.connect(g); "
                "g.connect(c.destination); o.start(); setTimeout(function () { "
                "fetch('http://127.0.0.1:%d/beacon?oscillator=' + c.state); }, 500);</script></body>"
                % (ft.PORT, ft.PORT)))
    notice = ft.notice_server(prefix + ".notice.log", 200, notice_page)
    started_at = os.path.getsize(args.sink.raw)
    program = desktop.Program([args.telvoro], prefix + ".log", env)
    origin = None
    showing = None  # the player address of the last page entered
    try:
        for number, (action, want, colour) in enumerate(steps, 1):
            what = "step %d %s" % (number, " ".join(action))
            if action[0] == "start":
                try:
                    origin = desktop.wait_until("a window", lambda: ft.client_origin(program.process.pid), 60, 0.2)
                except desktop.Timeout:
                    return ["no window appeared"]
            elif action[0] == "enter":
                desktop.enter_address(origin[2], "http://127.0.0.1:%d%s" % (ft.PORT, action[1]))
                showing = ft.ROUTES[action[1]][1].decode().split('value="')[1].split(";")[0]
            elif action[0] == "crash":
                problem = crash_the_player(program, showing)
                if problem:
                    return ["%s: %s" % (what, problem)]
                # The sound stops with the process; what counts is that it comes back.
                time.sleep(1.5)
            elif action[0] == "close":
                desktop.click_client(origin[2], 200, 22)
                closed_at = os.path.getsize(args.sink.raw)
                desktop.key("alt+F4")
                try:
                    program.process.wait(15)
                except subprocess.TimeoutExpired:
                    return ["%s: the program did not end" % what]
            if want == "log":
                line = colour
                try:
                    desktop.wait_until("the log line", lambda: line in program.log(), 30)
                except desktop.Timeout:
                    return ["%s: no line with %r in the log: %r" % (what, line, program.log())]
                lines = [text for text in program.log().splitlines() if "could not be decoded" in text]
                if len(lines) != 1:
                    return ["%s: wanted one line, got %r" % (what, lines)]
                continue
            if isinstance(colour, str) and colour.startswith("/beacon"):
                try:
                    desktop.wait_until(colour, lambda: colour in server.seen(), 40)
                except desktop.Timeout:
                    return ["%s: the page never said %s" % (what, colour)]
            elif colour is not None:
                got = [None]

                def shown():
                    """True once the colour shows; why not ever, on a crash."""
                    crash = program.crashed() if action[0] != "close" else None
                    if crash:
                        return crash
                    desktop.screenshot(shot)
                    ok, got[0] = colour_shown(shot, origin, colour, 24)
                    return ok
                try:
                    crash = desktop.wait_until(colour, shown, 40, 0.3)
                except desktop.Timeout:
                    return ["%s: the player shows %s, wanted %s" % (what, got[0], colour)]
                if isinstance(crash, str):
                    return ["%s: %s" % (what, crash)]
            if name == "sound-hidden-notice":
                desktop.wait_until("the notice page's video, movie and tone started",
                                      lambda: {"/media/tone.webm", "/movies/tone.swf", "/beacon?oscillator=running"}
                                      <= set(server.seen()), 40)
                problem = silent_until_own_tone(args.sink, started_at)
            elif action[0] == "close":
                # At once: the second and a half right after the program's end
                # is silent, with no waiting for the sound to die away. It is
                # read once the recorder has written all of it.
                ended_at = os.path.getsize(args.sink.raw)
                after = ended_at + (int(1.5 * RATE) + RATE // 10) * 2
                desktop.wait_until("the recording after the end", lambda: os.path.getsize(args.sink.raw) >= after,
                                   10, 0.1)
                problem = heard(args.sink, want, 0, ended_at)
            else:
                problem = heard(args.sink, want, 30 if want == "sound" else 10)
            if problem:
                return ["%s: %s" % (what, problem)]
            if action[0] == "close":
                print("    the sound ended %.1f s after alt+F4" % args.sink.sound_ends(closed_at), flush=True)
        if program.running():
            desktop.screenshot(shot)
        if all(want != "log" for _, want, _ in steps) and "could not be decoded" in program.log():
            return ["a decoder was said to be missing: %r" % program.log()]
        return []
    finally:
        program.stop()
        notice.terminate()
        notice.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--telvoro", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("cases", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.artifacts, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="telvoro-sound.")
    make_media(scratch)
    ft.ROUTES.update(ROUTES)
    failed = 0
    for name in args.cases:
        # The start-up movie is the tutorial's: a tone for the case about it.
        ft.ROUTES["/player.php/sid/*/v.swf"] = (ft.FLASH, ft.movie(GREEN, tone=TONE) if name == "sound-start"
                                                else ft.movie(ft.TEAL))
        args.sink = Sink(scratch)
        server, other = ft.serve(), ft.serve(ft.OTHER_PORT)
        try:
            hidden = hide_plugins(NO_DECODER.get(name, []))
            try:
                failures = run_case(name, CASES[name], args, server, other, dict(os.environ))
            finally:
                for path in hidden:
                    # A web process still on its way out may hold the plugin
                    # open; the mount ends with the sandbox's namespace anyway.
                    desktop.run("umount", path, check=False)
        finally:
            server.stop()
            other.stop()
            args.sink.stop()
            # What the sink carried, kept to listen to.
            desktop.run("sox", "-t", "raw", "-r", str(RATE), "-e", "signed", "-b", "16", "-c", "1", args.sink.raw,
                   os.path.join(args.artifacts, name + ".sink.flac"))
            os.remove(args.sink.raw)
        print("%s %s%s" % ("FAIL" if failures else "ok  ", name, "".join("\n    " + f for f in failures)), flush=True)
        failed += bool(failures)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
