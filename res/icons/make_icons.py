#!/usr/bin/env python3
"""Draws the program's icon (a camera whose lens shows two effect colours) as
RGBA PNG files at 16, 32, 48 and 256 pixels: ./make_icons.py [output-dir]."""
import math
import os
import struct
import sys
import zlib

BODY = (0x2E, 0x34, 0x40)
RING = (0xD8, 0xDE, 0xE9)
WARM = (0xF2, 0x8C, 0x28)
COOL = (0x3B, 0x82, 0xF6)
SHINE = (0xFF, 0xFF, 0xFF)
LAMP = (0xE5, 0x48, 0x4D)
SAMPLES = 4  # per axis, for smooth edges


def in_round_rect(x, y, x0, y0, x1, y1, r):
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(u, v):
    """The colour at (u, v) in 0..1 icon coordinates, or None for transparent."""
    lx, ly = u - 0.5, v - 0.56
    d = math.hypot(lx, ly)
    if math.hypot(u - 0.42, v - 0.48) <= 0.05:
        return SHINE
    if d <= 0.20:
        return WARM if lx + ly < 0 else COOL
    if d <= 0.27:
        return RING
    if math.hypot(u - 0.81, v - 0.33) <= 0.045:
        return LAMP
    if in_round_rect(u, v, 0.05, 0.24, 0.95, 0.88, 0.12):
        return BODY
    if in_round_rect(u, v, 0.30, 0.13, 0.58, 0.30, 0.04):
        return BODY
    return None


def render(size):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((x + (sx + 0.5) / SAMPLES) / size,
                                  (y + (sy + 0.5) / SAMPLES) / size)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits:
                row += bytes(round(a / hits) for a in acc)
                row.append(round(255 * hits / SAMPLES ** 2))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for size in (16, 32, 48, 256):
        with open(os.path.join(out, f"lumiflic-{size}.png"), "wb") as f:
            f.write(png(size, render(size)))


if __name__ == "__main__":
    main()
