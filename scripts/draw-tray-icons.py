#!/usr/bin/env python3
"""Draws the tray images and the 32x32 application icon as PNG files, with no outside library.

The plain images are light glyphs for dark panels; the "_dark" ones are dark glyphs for light
panels. Each shape is sampled 4x4 per pixel for smooth edges.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZE = 32
SUB = 4


def png(path, pixels, size):
    rows = b"".join(b"\0" + bytes(c for px in pixels[y * size:(y + 1) * size] for c in px)
                    for y in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                     chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def capsule(x, y, cx, top, bottom, radius):
    """The microphone's head: a vertical capsule."""
    cy = min(max(y, top), bottom)
    return math.hypot(x - cx, y - cy) <= radius


def ring_arc(x, y, cx, cy, radius, width):
    """The stand's cup: the lower half of a ring."""
    return y >= cy and abs(math.hypot(x - cx, y - cy) - radius) <= width / 2


def microphone(x, y):
    cx = 16
    if capsule(x, y, cx, 8, 15, 5):
        return True
    if ring_arc(x, y, cx, 14, 8.5, 2.2):
        return True
    if abs(x - cx) <= 1.1 and 22 <= y <= 27:
        return True
    return abs(y - 27) <= 1.1 and abs(x - cx) <= 5.5


def badge(kind):
    """The state mark in the top right corner; none while idle."""
    if kind == "recording":
        return lambda x, y: math.hypot(x - 26, y - 6) <= 4.6, (230, 57, 70)
    if kind == "transcribing":
        dots = [(20.5, 5.5), (25, 5.5), (29.5, 5.5)]
        return (lambda x, y: any(math.hypot(x - dx, y - dy) <= 1.9 for dx, dy in dots),
                (255, 183, 3))
    return None, None


def draw(glyph_colour, kind, background=None):
    mark, mark_colour = badge(kind)
    pixels = []
    for py in range(SIZE):
        for px in range(SIZE):
            glyph = marked = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    x = px + (sx + 0.5) / SUB
                    y = py + (sy + 0.5) / SUB
                    if mark and mark(x, y):
                        marked += 1
                    elif microphone(x, y):
                        glyph += 1
            total = SUB * SUB
            if marked:
                colour, alpha = mark_colour, marked / total
            elif glyph:
                colour, alpha = glyph_colour, glyph / total
            else:
                colour, alpha = (0, 0, 0), 0.0
            if background:
                # The application icon: the glyph on a round tile.
                inside = math.hypot(px + 0.5 - 16, py + 0.5 - 16) <= 15.5
                if inside:
                    colour = tuple(round(c * alpha + b * (1 - alpha))
                                   for c, b in zip(colour, background))
                    alpha = 1.0
            pixels.append((*colour, round(alpha * 255)))
    return pixels


def main(root):
    resources = root / "resources"
    light_glyph, dark_glyph = (245, 245, 247), (29, 29, 31)
    for kind in ("idle", "recording", "transcribing"):
        png(resources / f"tray_{kind}.png", draw(light_glyph, kind), SIZE)
        png(resources / f"tray_{kind}_dark.png", draw(dark_glyph, kind), SIZE)
    (root / "icons").mkdir(exist_ok=True)
    png(root / "icons" / "32x32.png", draw(light_glyph, "idle", background=(52, 88, 196)), SIZE)


if __name__ == "__main__":
    main(Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
