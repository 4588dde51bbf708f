#!/usr/bin/env python3
"""Draws the application icon as shapes (the handheld of the 16 and 32 px pictures, with its
page of text and its picture on the screen and its three buttons) and writes them as the
scalable icon morvick.svg and, drawn from the same shapes, icon-48.png and icon-256.png.

Run it from anywhere: python3 ui/icons/draw_scalable_icon.py. The files are kept in the
repository; with --check it writes nothing and fails when they differ from what it draws."""
import math
import os
import struct
import sys
import zlib

# The 16 and 32 px pictures' colours.
BLACK, SILVER, GREY = '#000000', '#c0c0c0', '#808080'
WHITE, NAVY, CYAN = '#ffffff', '#000080', '#00ffff'
YELLOW, GREEN, RED, BLUE, LIME = '#ffff00', '#008000', '#ff0000', '#0000ff', '#00ff00'

# Back to front, on a 32 x 32 grid: ('rect', x, y, width, height, corner radius, colour),
# ('circle', centre x, centre y, radius, colour), ('polygon', points, colour).
SHAPES = [
    ('rect', 6, 1, 20, 29, 2.5, BLACK),            # the case's outline
    ('rect', 7, 2, 18, 27, 1.6, GREY),             # its shaded right and bottom edges
    ('rect', 7, 2, 17, 26, 1.6, SILVER),           # its face
    ('rect', 8.5, 3.5, 15, 16.5, 0.8, BLACK),      # the screen's frame
    ('rect', 9.5, 4.5, 13, 6.5, 0, WHITE),         # the page of text
    ('rect', 10.5, 5.5, 9, 1, 0.5, NAVY),
    ('rect', 10.5, 7.25, 6.5, 1, 0.5, NAVY),
    ('rect', 10.5, 9, 11, 1, 0.5, NAVY),
    ('rect', 9.5, 11, 13, 8, 0, CYAN),             # the picture: sky,
    ('circle', 12.5, 13.5, 1.6, YELLOW),           # sun
    ('polygon', [(9.5, 19), (9.5, 16.2), (11.5, 15.6), (13.5, 16.8), (18, 12.6),
                 (22.5, 16.6), (22.5, 19)], GREEN),  # and hills
    ('circle', 11, 23.5, 1.7, BLACK),              # the three buttons
    ('circle', 11, 23.5, 1, RED),
    ('circle', 16, 23.5, 1.7, BLACK),
    ('circle', 16, 23.5, 1, BLUE),
    ('circle', 21, 23.5, 1.7, BLACK),
    ('circle', 21, 23.5, 1, LIME),
    ('rect', 13, 26.2, 6, 1.2, 0.6, GREY),         # the speaker
]
GRID = 32
SUBROWS = 8  # samples down each pixel row; across, coverage is exact


def svg_text():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
             'viewBox="0 0 %d %d">' % (GRID, GRID),
             '  <title>morvick</title>']
    for shape in SHAPES:
        if shape[0] == 'rect':
            _, x, y, w, h, r, colour = shape
            corner = ' rx="%g"' % r if r else ''
            lines.append('  <rect x="%g" y="%g" width="%g" height="%g"%s fill="%s"/>'
                         % (x, y, w, h, corner, colour))
        elif shape[0] == 'circle':
            _, cx, cy, r, colour = shape
            lines.append('  <circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx, cy, r, colour))
        else:
            _, points, colour = shape
            text = ' '.join('%g,%g' % p for p in points)
            lines.append('  <polygon points="%s" fill="%s"/>' % (text, colour))
    lines.append('</svg>')
    return '\n'.join(lines) + '\n'


def spans(shape, y):
    """The stretches [x0, x1) of the shape on the horizontal line y, in grid units."""
    if shape[0] == 'rect':
        _, x, top, w, h, r, _ = shape
        if not top <= y < top + h:
            return []
        inset = 0.0
        d = max(top + r - y, y - (top + h - r), 0.0)
        if d > 0:
            inset = r - math.sqrt(max(r * r - d * d, 0.0))
        return [(x + inset, x + w - inset)]
    if shape[0] == 'circle':
        _, cx, cy, r, _ = shape
        if abs(y - cy) >= r:
            return []
        half = math.sqrt(r * r - (y - cy) ** 2)
        return [(cx - half, cx + half)]
    _, points, _ = shape
    crossings = []
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        if (y0 <= y < y1) or (y1 <= y < y0):
            crossings.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
    crossings.sort()
    return list(zip(crossings[0::2], crossings[1::2]))


def draw(size):
    """The RGBA rows of the icon at size x size pixels."""
    scale = size / GRID
    # Premultiplied red, green, blue and alpha of every pixel.
    pixels = [[[0.0, 0.0, 0.0, 0.0] for _ in range(size)] for _ in range(size)]
    for shape in SHAPES:
        colour = shape[-1]
        rgb = [int(colour[i:i + 2], 16) / 255 for i in (1, 3, 5)]
        for row in range(size):
            cover = [0.0] * size
            for sub in range(SUBROWS):
                y = (row + (sub + 0.5) / SUBROWS) / scale
                for x0, x1 in spans(shape, y):
                    x0, x1 = max(x0 * scale, 0.0), min(x1 * scale, size)
                    for column in range(int(x0), min(int(math.ceil(x1)), size)):
                        overlap = min(x1, column + 1) - max(x0, column)
                        if overlap > 0:
                            cover[column] += overlap / SUBROWS
            line = pixels[row]
            for column, a in enumerate(cover):
                if a <= 0:
                    continue
                a = min(a, 1.0)
                p = line[column]
                for i in range(3):
                    p[i] = rgb[i] * a + p[i] * (1 - a)
                p[3] = a + p[3] * (1 - a)
    rows = []
    for line in pixels:
        out = bytearray()
        for r, g, b, a in line:
            if a > 0:
                out += bytes(round(min(c / a, 1.0) * 255) for c in (r, g, b))
            else:
                out += bytes(3)
            out.append(round(a * 255))
        rows.append(bytes(out))
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(rows):
    size = len(rows)
    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    raw = b''.join(b'\0' + row for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def png_pixels(data):
    """The header and the uncompressed image data of a PNG written by png_bytes."""
    pos, header, idat = 8, b'', b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        if kind == b'IHDR':
            header = data[pos + 8:pos + 8 + length]
        elif kind == b'IDAT':
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    return header, zlib.decompress(idat)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    check = sys.argv[1:] == ['--check']
    outputs = [('morvick.svg', svg_text().encode())]
    outputs += [('icon-%d.png' % size, png_bytes(draw(size))) for size in (48, 256)]
    stale = []
    for name, data in outputs:
        path = os.path.join(here, name)
        if not check:
            with open(path, 'wb') as out:
                out.write(data)
            continue
        try:
            with open(path, 'rb') as f:
                kept = f.read()
        except OSError:
            kept = b''
        # The PNGs are compared by their pixels: another zlib may pack the same ones otherwise.
        same = (png_pixels(kept) == png_pixels(data) if name.endswith('.png') and kept
                else kept == data)
        if not same:
            stale.append(name)
    if stale:
        print('draw_scalable_icon.py: %s differ from the drawing; run it again'
              % ', '.join(stale), file=sys.stderr)
        sys.exit(1)


if __name__ == '__main__':
    main()
