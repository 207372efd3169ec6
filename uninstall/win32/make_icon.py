#!/usr/bin/env python3
"""Writes Uninstall.ico, the program icon of uninstall.exe: one 32 x 32 image
in the 16 standard colours, a picture above a waste bin. Each character of
the drawing is a colour index in hex; '.' is transparent.

Run it from any folder; it writes the icon beside itself."""
import os
import struct

DRAWING = [
    "................................",
    "................................",
    ".........00000000000000.........",
    ".........0EEEEEEEEEBBE0.........",
    ".........0EEEEEEEEEBBE0.........",
    ".........0EEEEEEEEEEEE0.........",
    ".........0EEEEAAEEEEEE0.........",
    ".........0EEEAAAAEEEEE0.........",
    ".........0EEAAAAAAEEAA0.........",
    ".........0EAAAAAAAAAAA0.........",
    ".........02222222222220.........",
    ".........00000000000000.........",
    ".............000000.............",
    ".....0000000088888800000000.....",
    ".....0FFFFFFFFFFFFFFFFFFFF0.....",
    ".....0888888888888888888880.....",
    "......00000000000000000000......",
    "......0F777877787778777880......",
    "......0F777877787778777880......",
    "......0F777877787778777880......",
    "......0F777877787778777880......",
    ".......0F7778777877787780.......",
    ".......0F7778777877787780.......",
    ".......0F7778777877787780.......",
    ".......0F7778777877787780.......",
    "........0F77787778777880........",
    "........0F77787778777880........",
    "........0F77787778777880........",
    "........0F77787778777880........",
    ".........0F777877787780.........",
    ".........00000000000000.........",
    "................................",
]

# The 16 standard colours, as the palette stores them: blue, green, red, 0.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

SIZE = 32


def image_bytes():
    rows = [row.ljust(SIZE, ".")[:SIZE] for row in DRAWING]
    assert len(rows) == SIZE
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, SIZE * SIZE // 2 + SIZE * 4, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bottom-up
        indices = [0 if c == "." else int(c, 16) for c in row]
        for x in range(0, SIZE, 2):
            colour.append((indices[x] << 4) | indices[x + 1])
        bits = 0
        for c in row:
            bits = (bits << 1) | (1 if c == "." else 0)
        mask += struct.pack(">I", bits)
    return header + palette + bytes(colour) + bytes(mask)


def main():
    image = image_bytes()
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Uninstall.ico")
    with open(path, "wb") as out:
        out.write(directory + entry + image)


if __name__ == "__main__":
    main()
