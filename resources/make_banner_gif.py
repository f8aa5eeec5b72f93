#!/usr/bin/env python3
"""Draws the built-in banner picture: an animated 468x60 GIF with the program's name in a block
font and a light sweeping across it. Run once; the result, banner.gif, is kept in the tree."""
import struct
import sys

W, H, SCALE = 468, 60, 5
FONT = {
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
}
PALETTE = [(0x12, 0x2a, 0x4a), (0x1d, 0x3f, 0x6e), (0xf2, 0xf5, 0xfa), (0xff, 0xc8, 0x3d),
           (0x3a, 0x6e, 0xb0), (0x8a, 0xb4, 0xe8), (0xff, 0xff, 0xff), (0x00, 0x00, 0x00)]


def frame(step, steps):
    px = [[0] * W for _ in range(H)]
    sweep = int((W + 120) * step / steps) - 60
    for y in range(H):
        for x in range(W):
            if (x + y) % 8 < 4:
                px[y][x] = 1
            d = abs(x - sweep - (y - H // 2) // 2)
            if d < 18:
                px[y][x] = 4 if d > 8 else 5
    text = "ORVANDEL"
    width = len(text) * 6 * SCALE - SCALE
    x0, y0 = (W - width) // 2, (H - 7 * SCALE) // 2
    for i, ch in enumerate(text):
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    for dy in range(SCALE):
                        for dx in range(SCALE):
                            x = x0 + (i * 6 + col) * SCALE + dx
                            y = y0 + row * SCALE + dy
                            lit = abs(x - sweep) < 14
                            px[y][x] = 3 if lit else 2
    return px


def lzw(pixels, min_size=3):
    clear, end = 1 << min_size, (1 << min_size) + 1
    size, table, out, bits, nbits = min_size + 1, {}, bytearray(), 0, 0

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    def reset():
        nonlocal table, size
        table = {(i,): i for i in range(clear)}
        size = min_size + 1

    reset()
    emit(clear)
    prefix = ()
    for p in pixels:
        cand = prefix + (p,)
        if cand in table:
            prefix = cand
            continue
        emit(table[prefix])
        nxt = len(table) + 2
        if nxt < 4096:
            table[cand] = nxt
            if nxt == (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            reset()
        prefix = (p,)
    emit(table[prefix])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def main(path):
    steps = 12
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", W, H, 0xF2, 0, 0))
    for r, g, b in PALETTE:
        data += bytes((r, g, b))
    data += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for s in range(steps):
        delay = 150 if s == 0 else 8
        data += b"\x21\xf9\x04\x04" + struct.pack("<H", delay) + b"\x00\x00"
        data += b"\x2c" + struct.pack("<HHHHB", 0, 0, W, H, 0)
        pixels = [p for row in frame(s, steps) for p in row]
        body = lzw(pixels)
        data += b"\x03"
        for i in range(0, len(body), 255):
            chunk = body[i:i + 255]
            data += bytes((len(chunk),)) + chunk
        data += b"\x00"
    data += b"\x3b"
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "banner.gif")
