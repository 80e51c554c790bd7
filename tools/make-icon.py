#!/usr/bin/env python3
"""make-icon.py -- draws the module's icon: a 32 x 32, 16-colour image with its mask (writes src/boundary/kelvane.ico)."""
import struct
import sys

SIZE = 32
# The 16-colour palette: black, white, a deep teal and a light teal (the rest unused).
PALETTE = [(0, 0, 0), (255, 255, 255), (0x1F, 0x5F, 0x6B), (0x8F, 0xD3, 0xD0)] + [(0, 0, 0)] * 12


def pixel(x, y):
    """Colour index and transparency of one pixel (y counts from the top)."""
    cx, cy = x - 15.5, y - 15.5
    if cx * cx + cy * cy > 15.5 * 15.5:
        return 0, True
    # A white K on a teal disc with a light rim.
    if cx * cx + cy * cy > 13.5 * 13.5:
        return 3, False
    stem = 9 <= x <= 12 and 7 <= y <= 24
    arm = 12 < x <= 23 and abs((y - 15.5) - (-(x - 12) * 0.75)) < 1.6 and y <= 16
    leg = 12 < x <= 23 and abs((y - 15.5) - ((x - 12) * 0.75)) < 1.6 and y >= 15
    return (1 if stem or arm or leg else 2), False


def icon_bytes():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    colour = b"".join(
        bytes((row[x][0] << 4) | row[x + 1][0] for x in range(0, SIZE, 2)) for row in reversed(rows))
    mask = b"".join(
        sum((1 << (31 - x)) for x in range(SIZE) if row[x][1]).to_bytes(4, "big") for row in reversed(rows))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(colour) + len(mask), 0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    image = header + palette + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 22)
    return directory + image


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "src/boundary/kelvane.ico"
    with open(out, "wb") as f:
        f.write(icon_bytes())
