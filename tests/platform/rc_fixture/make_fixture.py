#!/usr/bin/env python3
"""Writes the small pictures the resource-compiler tests embed (run by hand; output committed)."""
import struct


def bmp24(w, h, pixel):
    row = (w * 3 + 3) & ~3
    data = b''
    for y in range(h):
        r = b''.join(bytes(pixel(x, y)) for x in range(w))
        data += r + b'\0' * (row - len(r))
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + data


def icon16():
    w = h = 16
    palette = b''.join(struct.pack('<BBBB', i * 16, 255 - i * 16, i * 8, 0) for i in range(16))
    xor = b''.join(bytes(((x * 2) & 15) << 4 | ((x * 2 + 1) & 15) for x in range(8)) for y in range(h))
    mask = b'\0\0\0\0' * h
    info = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = info + palette + xor + mask
    return (struct.pack('<HHH', 0, 1, 1) +
            struct.pack('<BBBBHHII', 16, 16, 16, 0, 1, 4, len(image), 22) + image)


open('stripes.bmp', 'wb').write(bmp24(3, 2, lambda x, y: (x * 80, y * 200, 255 - x * 60)))
open('art/corner.bmp', 'wb').write(bmp24(4, 4, lambda x, y: (255, 255, 255) if x == y else (0, 0, 0)))
open('app.ico', 'wb').write(icon16())
