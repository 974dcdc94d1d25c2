#!/usr/bin/env python3
"""Draws the two loading pictures the style sheet names: a ring of dots turning.

    python3 make_loading_gifs.py      # writes loading/11.gif and files/loading/03.gif here

Standard library only; the output is committed, so this runs only when the pictures change.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def lzw(indices, min_size):
    """GIF's variable-length LZW, as the image data sub-blocks expect it."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, acc, nbits = bytearray(), 0, 0

    def emit(code, size):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    def fresh():
        return {bytes([i]): i for i in range(clear)}, end + 1, min_size + 1

    table, next_code, size = fresh()
    emit(clear, size)
    word = b""
    for i in indices:
        grown = word + bytes([i])
        if grown in table:
            word = grown
            continue
        emit(table[word], size)
        if next_code < 4096:
            table[grown] = next_code
            next_code += 1
            # The decoder widens one code later than the table grows.
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table, next_code, size = fresh()
        word = bytes([i])
    if word:
        emit(table[word], size)
    emit(end, size)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    return b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255)) + b"\0"


def spinner(size, dots, dot_radius, ring_radius, colours, frame_ms):
    """Frames of `dots` dots on a ring; the bright dot moves one place per frame and the
    ones behind it fade through `colours` (brightest first). Index 0 is transparent."""
    palette = [(255, 255, 255)] + list(colours)
    while len(palette) & (len(palette) - 1) or len(palette) < 4:
        palette.append((0, 0, 0))
    bits = max(2, (len(palette) - 1).bit_length())
    c = (size - 1) / 2
    frames = []
    for f in range(dots):
        pixels = bytearray(size * size)
        for d in range(dots):
            age = (f - d) % dots
            shade = min(age, len(colours) - 1)
            r = dot_radius * (1.0 - 0.45 * age / dots)
            a = 2 * math.pi * d / dots - math.pi / 2
            cx, cy = c + ring_radius * math.cos(a), c + ring_radius * math.sin(a)
            for y in range(int(cy - r - 1), int(cy + r + 2)):
                for x in range(int(cx - r - 1), int(cx + r + 2)):
                    if 0 <= x < size and 0 <= y < size and (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                        pixels[y * size + x] = 1 + shade
        frames.append(bytes(pixels))

    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", size, size, 0x80 | 0x70 | (bits - 1), 0, 0)
    for rgb in palette:
        gif += bytes(rgb)
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for pixels in frames:
        # Each frame replaces the last whole (disposal 2) over a transparent background.
        gif += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, (2 << 2) | 1, frame_ms // 10, 0, 0)
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        gif += bytes([bits]) + sub_blocks(lzw(pixels, bits))
    gif += b"\x3B"
    return bytes(gif)


def fade(start, stop, steps):
    return [tuple(round(a + (b - a) * i / (steps - 1)) for a, b in zip(start, stop)) for i in range(steps)]


def write(path, data):
    full = os.path.join(HERE, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)
    print(f"{path}: {len(data)} bytes")


if __name__ == "__main__":
    # Page loading: dark dots on the light page, drawn 100 px wide by the style sheet.
    write("loading/11.gif", spinner(100, 12, 7.5, 36, fade((0x32, 0x40, 0x4E), (0xD5, 0xDA, 0xE0), 8), 80))
    # Busy mask: white dots on the green overlay.
    write("files/loading/03.gif", spinner(56, 12, 4.5, 20, fade((0xFF, 0xFF, 0xFF), (0x4F, 0x8F, 0x6A), 8), 80))
