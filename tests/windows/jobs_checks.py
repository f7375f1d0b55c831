#!/usr/bin/env python3
"""Checks of tests/windows/jobs_test.sh on what a run left behind: the simulator's
transcript and the window's picture. A failed check exits 1 with its reason.

  jobs_checks.py commands TRANSCRIPT TEXT...          the host's command frames, in order
  jobs_checks.py events TRANSCRIPT EVENT COUNT        how often the card event happened
  jobs_checks.py tracks TRANSCRIPT TRACK1 TRACK2 TRACK3   the tracks written, once
  jobs_checks.py printed TRANSCRIPT POSITION TEXT...  lines among those printed
  jobs_checks.py replies TRANSCRIPT LIMIT_MS          each acknowledgement and answer taken
                                                      up by the host's next byte in time
  jobs_checks.py sent TRANSCRIPT SECONDS              waits until the host sent a frame
  jobs_checks.py window PNG WIDTH HEIGHT              the window's picture, text drawn
"""

import json
import struct
import sys
import time
import zlib


def entries(path):
    with open(path, encoding="utf-8") as transcript:
        return [json.loads(line) for line in transcript if line.strip()]


def host_frames(lines):
    return [e for e in lines if e.get("dir") == "host" and e.get("kind") == "frame"]


def card_events(lines, name):
    return [e for e in lines if e.get("event") == name]


def commands(path, *expected):
    sent = [e["text"] for e in host_frames(entries(path))]
    assert sent == list(expected), sent


def events(path, name, count):
    happened = len(card_events(entries(path), name))
    assert happened == int(count), f"{name}: {happened} times"


def tracks(path, *expected):
    written = card_events(entries(path), "tracks written")
    assert len(written) == 1, written
    got = {t["track"]: t["text"] for t in written[0]["tracks"]}
    assert got == dict(enumerate(expected, start=1)), got


def printed(path, *pairs):
    lines = [(line["position"], line["text"]) for e in card_events(entries(path), "printed")
             for line in e["lines"]]
    for wanted in zip(pairs[::2], pairs[1::2]):
        assert wanted in lines, (wanted, lines)


def replies(path, limit_ms):
    """The device's replies against the program's next byte: an answer the program misses
    waits for its 10-second response timer."""
    lines = entries(path)
    gaps = []
    for i, reply in enumerate(lines):
        if reply.get("dir") == "device" and reply.get("kind") in ("ack", "answer"):
            following = [e for e in lines[i + 1:] if e.get("dir") == "host"]
            if following:
                gaps.append(following[0]["ms"] - reply["ms"])
    assert gaps and max(gaps) < int(limit_ms), gaps
    print(max(gaps))


def sent(path, seconds):
    deadline = time.monotonic() + float(seconds)
    while time.monotonic() < deadline:
        if host_frames(entries(path)):
            return
        time.sleep(0.05)
    raise AssertionError("no frame from the host")


def png_pixels(path):
    with open(path, "rb") as picture:
        data = picture.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert depth == 8 and colour in (2, 6), (depth, colour)
    step = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * step
    rows, above = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up_left = above[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + above[i]) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + above[i]) // 2) & 255
            elif kind == 4:
                p = left + above[i] - up_left
                near = min((abs(p - left), 0, left), (abs(p - above[i]), 1, above[i]),
                           (abs(p - up_left), 2, up_left))[2]
                line[i] = (line[i] + near) & 255
        rows.append(line)
        above = line
    return width, height, [tuple(r[i:i + 3]) for r in rows for i in range(0, stride, step)]


def window(path, width, height):
    got_width, got_height, pixels = png_pixels(path)
    assert (got_width, got_height) == (int(width), int(height)), (got_width, got_height)
    # The title in its yellow; glyphs drawn from a font are smoothed into many shades,
    # where glyphs missing from the fonts leave flat boxes in a few colours.
    yellow = sum(1 for r, g, b in pixels if r > 200 and g > 200 and b < 180)
    shades = len(set(pixels))
    assert yellow > 200 and shades > 100, f"{yellow} title pixels, {shades} shades"


CHECKS = {f.__name__: f for f in (commands, events, tracks, printed, replies, sent, window)}

if __name__ == "__main__":
    try:
        CHECKS[sys.argv[1]](*sys.argv[2:])
    except AssertionError as failed:
        print(f"{sys.argv[1]}: {failed}", file=sys.stderr)
        sys.exit(1)
