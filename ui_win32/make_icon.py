#!/usr/bin/env python3
"""Packs the application icon's two palette PNGs (ui/icons/icon-32.png, icon-16.png) into the
Windows icon file morvick.ico: two 16-colour images with a transparency mask each.

Run it from anywhere: python3 ui_win32/make_icon.py. The .ico is kept in the repository."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.join(HERE, '..', 'ui', 'icons')


def read_palette_png(path):
    """Width, height, the palette as (r, g, b) triples, the transparency of each palette entry
    and the rows of palette indices of an 8-bit, non-interlaced palette PNG."""
    with open(path, 'rb') as f:
        data = f.read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path
    pos, idat, palette, alpha = 8, b'', [], []
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and colour == 3 and interlace == 0, path
        elif kind == b'PLTE':
            palette = [tuple(body[i:i + 3]) for i in range(0, length, 3)]
        elif kind == b'tRNS':
            alpha = list(body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    rows, stride, previous = [], width + 1, bytes(width)
    for y in range(height):
        line = raw[y * stride:(y + 1) * stride]
        assert line[0] in (0, 2), 'only the None and Up filters are expected'
        row = bytes(line[1:]) if line[0] == 0 else bytes(
            (a + b) & 0xFF for a, b in zip(line[1:], previous))
        rows.append(row)
        previous = row
    alpha += [255] * (len(palette) - len(alpha))
    return width, height, palette, alpha, rows


def icon_image(path):
    """One icon image: a BITMAPINFOHEADER, 16 palette entries, the 4-bit pixels and the
    1-bit mask, both bottom-up with rows padded to 32 bits."""
    width, height, palette, alpha, rows = read_palette_png(path)
    # The transparent entries leave the colour table; their pixels become masked black.
    opaque = [i for i in range(len(palette)) if alpha[i] != 0]
    assert len(opaque) <= 16, path
    index_of = {entry: n for n, entry in enumerate(opaque)}
    colours = [palette[i] for i in opaque] + [(0, 0, 0)] * (16 - len(opaque))
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    table = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in colours)
    pixels, mask = b'', b''
    for row in reversed(rows):
        line = bytearray()
        for x in range(0, width, 2):
            left = index_of.get(row[x], 0)
            right = index_of.get(row[x + 1], 0)
            line.append(left << 4 | right)
        pixels += bytes(line) + bytes(-len(line) % 4)
        bits = bytearray((width + 7) // 8)
        for x in range(width):
            if alpha[row[x]] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits) + bytes(-len(bits) % 4)
    return width, height, header + table + pixels + mask


def main():
    images = [icon_image(os.path.join(ICONS, name)) for name in ('icon-32.png', 'icon-16.png')]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for width, height, data in images:
        out += struct.pack('<BBBBHHII', width, height, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b''.join(data for _, _, data in images)
    with open(os.path.join(HERE, 'morvick.ico'), 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
