#!/usr/bin/env python3
"""Writes testapp.ico: a 32x32, 32-bit icon (a blue square with a white diagonal band)."""
import struct

SIZE = 32
pixels = bytearray()
for y in range(SIZE):          # bottom-up rows, BGRA
    for x in range(SIZE):
        if abs(x - y) < 4:
            pixels += bytes((255, 255, 255, 255))
        else:
            pixels += bytes((200, 80, 20, 255))
mask = bytes(SIZE * SIZE // 8)  # AND mask: all opaque (1 bpp, rows of 4 bytes)
header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
image = header + bytes(pixels) + mask
icon = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
with open('testapp.ico', 'wb') as f:
    f.write(icon + image)
