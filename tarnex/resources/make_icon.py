#!/usr/bin/env python3
"""Draws Tarnex's application icon and writes it as a Windows .ico file.

The picture is a gilt frame around a small landscape (sky, sun, hills), in
nine images: 16, 32 and 48 pixels square, each with 16 colours (4 bits),
256 colours (8 bits) and true colour with alpha (32 bits). No libraries
beyond Python's own are needed.

Usage: make_icon.py OUTPUT.ico
"""

import struct
import sys

SIZES = (16, 32, 48)
DEPTHS = (4, 8, 32)

# The 16 colours of the standard Windows palette.
PALETTE_16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

# 256 colours: a 6x6x6 colour cube and a ramp of 40 greys.
PALETTE_256 = [(r * 51, g * 51, b * 51)
               for r in range(6) for g in range(6) for b in range(6)]
PALETTE_256 += [(round(i * 255 / 39),) * 3 for i in range(40)]

FRAME_DARK = (120, 80, 20)
FRAME_LIGHT = (235, 190, 60)
FRAME_SHADE = (190, 130, 30)
SKY = (60, 200, 250)
SUN = (255, 235, 40)
HILL_NEAR = (30, 140, 40)
HILL_FAR = (120, 220, 80)


def pixel(x, y, size):
    """The colour (r, g, b, a) at pixel x, y of a size x size picture."""
    u = (x + 0.5) / size          # 0..1 across, left to right
    v = (y + 0.5) / size          # 0..1 down, top to bottom
    edge = min(u, v, 1 - u, 1 - v)
    if edge < 0.03:
        return (0, 0, 0, 0)       # a clear margin around the frame
    if edge < 0.07 or 0.15 <= edge < 0.19:
        return FRAME_DARK + (255,)    # the frame's outer and inner lines
    if edge < 0.15:
        lit = min(u, v) <= min(1 - u, 1 - v)    # top and left sides
        return (FRAME_LIGHT if lit else FRAME_SHADE) + (255,)
    if (u - 0.64) ** 2 + (v - 0.38) ** 2 < 0.012:
        return SUN + (255,)
    if v > 0.86 - 0.5 * (u - 0.75) ** 2 - 0.1:
        return HILL_NEAR + (255,)
    if v > 0.62 + 0.8 * (u - 0.3) ** 2:
        return HILL_FAR + (255,)
    return SKY + (255,)


def nearest(palette, rgb):
    return min(range(len(palette)),
               key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], rgb)))


def row_bytes(bits_per_row):
    return (bits_per_row + 31) // 32 * 4


def image(size, depth):
    """One icon image: a BITMAPINFOHEADER, the palette, colours and mask."""
    pixels = [[pixel(x, y, size) for x in range(size)] for y in range(size)]
    palette = {4: PALETTE_16, 8: PALETTE_256}.get(depth, [])
    colours = bytearray()
    mask = bytearray()
    for y in reversed(range(size)):             # bottom-up rows
        row = bytearray()
        bits = 0
        bit_count = 0
        mask_row = bytearray()
        mask_bits = 0
        for x in range(size):
            r, g, b, a = pixels[y][x]
            if depth == 32:
                row += bytes((b, g, r, a))
            else:
                index = nearest(palette, (r, g, b)) if a else 0
                bits = (bits << depth) | index
                bit_count += depth
                if bit_count == 8:
                    row.append(bits)
                    bits = bit_count = 0
            mask_bits = (mask_bits << 1) | (0 if a else 1)
            if x % 8 == 7:
                mask_row.append(mask_bits)
                mask_bits = 0
        if size % 8:
            mask_row.append(mask_bits << (8 - size % 8))
        row += bytes(row_bytes(size * depth) - len(row))
        mask_row += bytes(row_bytes(size) - len(mask_row))
        colours += row
        mask += mask_row
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, depth, 0,
                         len(colours) + len(mask), 0, 0, len(palette), 0)
    table = b''.join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + table + bytes(colours) + bytes(mask)


def icon():
    images = [(size, depth, image(size, depth))
              for depth in DEPTHS for size in SIZES]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, depth, data in images:
        colour_count = 16 if depth == 4 else 0
        out += struct.pack('<BBBBHHII', size, size, colour_count, 0, 1, depth,
                           len(data), offset)
        offset += len(data)
    return out + b''.join(data for _, _, data in images)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    with open(sys.argv[1], 'wb') as out:
        out.write(icon())


if __name__ == '__main__':
    main()
