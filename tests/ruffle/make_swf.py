#!/usr/bin/env python3
"""Writes a tiny uncompressed Flash movie for the tests: one frame of a given
background colour and, when asked, a beacon that shows the movie's flashvars
and a square of another colour in the middle, drawn as a shape.

    make_swf.py [--colour RRGGBB] [--size WxH] [--beacon PATH] [--square RRGGBB] out.swf

The beacon is ActionScript in the first frame:
    loadVariablesNum(PATH + "?v=" + v, 0)
so the loopback server sees the value of the flashvar v that the player gave
the movie (for a movie opened at its own address: the address's query).
"""

import argparse
import math
import struct


class Bits:
    def __init__(self):
        self.bits = []

    def unsigned(self, value, n):
        self.bits += [(value >> (n - 1 - i)) & 1 for i in range(n)]

    def signed(self, value, n):
        self.unsigned(value & ((1 << n) - 1), n)

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def rect(width_px, height_px):
    values = [0, width_px * 20, 0, height_px * 20]  # twips
    n = max(v.bit_length() for v in values) + 1      # signed fields
    bits = Bits()
    bits.unsigned(n, 5)
    for v in values:
        bits.signed(v, n)
    return bits.bytes()


def tag(code, body=b""):
    if len(body) < 0x3F:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 0x3F, len(body)) + body


def push_string(s):
    body = b"\x00" + s.encode() + b"\x00"
    return b"\x96" + struct.pack("<H", len(body)) + body


def beacon_actions(path):
    return (push_string(path + "?v=")
            + push_string("v") + b"\x1c"       # GetVariable v
            + b"\x21"                           # StringAdd
            + push_string("_level0")
            + b"\x9a" + struct.pack("<H", 1) + b"\x80"  # GetURL2: load variables, no variables sent
            + b"\x00")


def square_shape(colour, width_px, height_px):
    """DefineShape 1: a filled square of half the height, in the middle."""
    side = height_px // 2 * 20
    x, y = (width_px * 20 - side) // 2, (height_px * 20 - side) // 2
    bits = Bits()
    bits.unsigned(1, 4)  # fill style bits
    bits.unsigned(0, 4)  # line style bits
    bits.unsigned(0b000101, 6)  # style change: fill style 1, move to
    n = max(x.bit_length(), y.bit_length()) + 1
    bits.unsigned(n, 5)
    bits.signed(x, n)
    bits.signed(y, n)
    bits.unsigned(1, 1)  # fill style 1
    n = side.bit_length() + 1
    for dx, dy in ((side, 0), (0, side), (-side, 0), (0, -side)):
        bits.unsigned(0b11, 2)  # straight edge
        bits.unsigned(n - 2, 4)
        bits.unsigned(0, 1)     # horizontal or vertical
        bits.unsigned(1 if dy else 0, 1)
        bits.signed(dy or dx, n)
    bits.unsigned(0, 6)  # end of shape
    bounds = Bits()
    m = (x + side).bit_length() + 1
    bounds.unsigned(m, 5)
    for v in (x, x + side, y, y + side):
        bounds.signed(v, m)
    styles = b"\x01\x00" + bytes.fromhex(colour) + b"\x00"  # one solid fill, no line styles
    return tag(2, struct.pack("<H", 1) + bounds.bytes() + styles + bits.bytes())


TONE_RATE = 44100


def tone_samples(hertz=1000, dbfs=-9.0, seconds=1.0):
    """A sine of peak level dbfs, 16-bit signed mono at TONE_RATE, whole periods."""
    count = int(TONE_RATE * seconds) // (TONE_RATE // math.gcd(TONE_RATE, hertz)) * (TONE_RATE // math.gcd(TONE_RATE, hertz))
    peak = 32767 * 10 ** (dbfs / 20)
    return [int(round(peak * math.sin(2 * math.pi * hertz * i / TONE_RATE))) for i in range(count)]


def tone_tags(samples, loops):
    """DefineSound 1 (uncompressed 16-bit little-endian PCM, 44 kHz, mono) and a
    StartSound of it that plays it loops times over."""
    pcm = struct.pack("<%dh" % len(samples), *samples)
    define = tag(14, struct.pack("<HBI", 1, 0x3 << 4 | 3 << 2 | 1 << 1, len(samples)) + pcm)
    start = tag(15, struct.pack("<HBH", 1, 0x04, loops))  # SOUNDINFO: HasLoops
    return define + start


def movie(colour, width, height, beacon=None, version=8, square=None, frames=1, tone=None):
    """frames > 1 loops: the first frame's beacon is sent again each time round.
    tone: (hertz, dBFS, seconds) of a sine started in the first frame."""
    tags = tag(9, bytes.fromhex(colour))         # SetBackgroundColor
    if tone:
        hertz, dbfs, seconds = tone
        tags += tone_tags(tone_samples(hertz, dbfs), max(1, int(seconds)))
    if square:
        tags += square_shape(square, width, height)
        tags += tag(26, b"\x02" + struct.pack("<HH", 1, 1))  # PlaceObject2: shape 1 at depth 1
    if beacon:
        tags += tag(12, beacon_actions(beacon))  # DoAction
    tags += tag(1) * frames + tag(0)              # ShowFrame, End
    body = rect(width, height) + struct.pack("<HH", 24 << 8, frames) + tags  # 24 frames/s
    return b"FWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--colour", default="1E90C8")
    parser.add_argument("--size", default="680x460")
    parser.add_argument("--beacon")
    parser.add_argument("--square")
    parser.add_argument("--tone", type=float, metavar="SECONDS", help="a 1 kHz sine at -9 dBFS for so long")
    parser.add_argument("out")
    args = parser.parse_args()
    width, height = map(int, args.size.split("x"))
    with open(args.out, "wb") as f:
        f.write(movie(args.colour, width, height, args.beacon, square=args.square,
                      tone=(1000, -9.0, args.tone) if args.tone else None))


if __name__ == "__main__":
    main()
