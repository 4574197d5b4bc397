#!/usr/bin/env python3
"""Checks a GIF recording against the raw capture of the same run, decoding it with Pillow.

Usage: check_gif.py GIF CAPTURE_DIR FIRST LAST [OWN_PALETTES]

FIRST..LAST are the recorded retraces, every one captured (NNNNNN.raw: 64000 indices, then 768
6-bit DAC bytes). Retrace N starts at (N - FIRST) * 14268185 ns. The checks:
  - the file's own structure, read block by block here: GIF89a, a 320x200 screen with a
    256-colour global table, a loop block, a graphic control block before every image, no
    delay under 2 hundredths, every image inside the screen;
  - the delays add up to the run's length (the start of FIRST to the start of LAST + 1) within
    one hundredth;
  - each image as Pillow composes it is exactly the captured frame of the last retrace that
    starts before the image ends (merged frames: the later picture wins), and every retrace's
    frame is the picture on show at its start, unless it started less than 2 hundredths after
    that image did (it was merged);
  - consecutive images differ (an unchanged frame lengthens a delay, it adds no image);
  - with OWN_PALETTES, the number of images that carry a colour table of their own.
Prints one line of figures; exit status 1 with the first failure.
"""
import os
import struct
import sys

from PIL import Image

PERIOD_NS = 14268185
PIXELS = 64000


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def time_cs(first, n):
    return ((n - first) * PERIOD_NS + 5000000) // 10000000


def expand(v):
    v &= 0x3F
    return (v << 2) | (v >> 4)


def capture_rgb(folder, n):
    path = os.path.join(folder, "%06d.raw" % n)
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != PIXELS + 768:
        fail("%s is %d bytes" % (path, len(data)))
    picture = Image.frombytes("P", (320, 200), data[:PIXELS])
    picture.putpalette(bytes(expand(c) for c in data[PIXELS:]))
    return picture.convert("RGB").tobytes()


def read_structure(path):
    """The images' delays, rectangles and whether each has its own colour table."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:6] != b"GIF89a":
        fail("not a GIF89a file: %r" % data[:6])
    width, height, packed = struct.unpack_from("<HHB", data, 6)
    if (width, height) != (320, 200):
        fail("screen %dx%d" % (width, height))
    if not packed & 0x80 or packed & 7 != 7:
        fail("no 256-colour global colour table")
    at = 13 + 768
    images = []
    delay = None
    looped = False

    def sub_blocks(at):
        chunks = []
        while data[at]:
            chunks.append(data[at + 1:at + 1 + data[at]])
            at += 1 + data[at]
        return b"".join(chunks), at + 1

    while True:
        kind = data[at]
        if kind == 0x3B:
            break
        if kind == 0x21:
            label = data[at + 1]
            body, at = sub_blocks(at + 2)
            if label == 0xF9:
                delay = struct.unpack_from("<H", body, 1)[0]
            elif label == 0xFF and body.startswith(b"NETSCAPE2.0"):
                looped = True
        elif kind == 0x2C:
            left, top, w, h, flags = struct.unpack_from("<HHHHB", data, at + 1)
            at += 10
            own = bool(flags & 0x80)
            if own:
                at += 3 << ((flags & 7) + 1)
            at += 1  # LZW minimum code size
            _, at = sub_blocks(at)
            if delay is None:
                fail("image %d has no graphic control block" % len(images))
            if left + w > 320 or top + h > 200 or w == 0 or h == 0:
                fail("image %d at %d,%d size %dx%d" % (len(images), left, top, w, h))
            images.append((delay, (left, top, w, h), own))
            delay = None
        else:
            fail("unknown block %02x at byte %d" % (kind, at))
    if not looped:
        fail("no loop block")
    return images


def main():
    if len(sys.argv) not in (5, 6):
        fail("usage: check_gif.py GIF CAPTURE_DIR FIRST LAST [OWN_PALETTES]")
    gif, folder, first, last = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    images = read_structure(gif)
    if not images:
        fail("no images")
    delays = [d for d, _, _ in images]
    short = [k for k, d in enumerate(delays) if d < 2]
    if short:
        fail("delay under 2 hundredths: image %d (%d)" % (short[0], delays[short[0]]))
    length_ns = (last + 1 - first) * PERIOD_NS
    total = sum(delays)
    if abs(total * 10000000 - length_ns) > 10000000:
        fail("delays add up to %d hundredths, the run lasts %.3f" % (total, length_ns / 1e7))

    starts = [sum(delays[:k]) for k in range(len(delays) + 1)]
    n = first
    previous = None
    with Image.open(gif) as im:
        if im.n_frames != len(images):
            fail("Pillow sees %d frames, the file holds %d images" % (im.n_frames, len(images)))
        for k in range(im.n_frames):
            im.seek(k)
            if im.info.get("duration") != 10 * delays[k]:
                fail("Pillow's duration of image %d: %s" % (k, im.info.get("duration")))
            shown = im.convert("RGB").tobytes()
            if shown == previous:
                fail("images %d and %d are the same picture" % (k - 1, k))
            previous = shown
            # The retraces that start while the image is on show.
            span = []
            while n <= last and time_cs(first, n) < starts[k + 1]:
                span.append(n)
                n += 1
            if not span:
                fail("no retrace starts during image %d (%d..%d)" % (k, starts[k], starts[k + 1]))
            for m in span:
                frame = capture_rgb(folder, m)
                if m == span[-1] and frame != shown:
                    fail("image %d (%d..%d hundredths) is not frame %d" %
                         (k, starts[k], starts[k + 1], m))
                if frame != shown and time_cs(first, m) - starts[k] >= 2:
                    fail("frame %d (at %d hundredths) is not image %d, on show from %d" %
                         (m, time_cs(first, m), k, starts[k]))
    if n <= last:
        fail("frames %d..%d come after the last image" % (n, last))

    own = sum(1 for _, _, o in images if o)
    if len(sys.argv) == 6 and own != int(sys.argv[5]):
        fail("%d images carry their own colour table, not %s" % (own, sys.argv[5]))
    full = sum(1 for _, r, _ in images if r == (0, 0, 320, 200))
    print("ok: %d retraces, %d images (%d whole frames, %d own colour tables), %d hundredths "
          "for %.3f, shortest delay %d, %d bytes" %
          (last + 1 - first, len(images), full, own, total, length_ns / 1e7, min(delays),
           os.path.getsize(gif)))


main()
