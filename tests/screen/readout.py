"""Reads the text of a value panel from a window capture: the white value is cut into glyphs at blank columns and
each glyph matched against the program's own bitmap fonts (media/font/*.xml and .png), unscaled as the program
draws them. Only the characters readouts are made of are matched."""

import os
import re
import struct
import zlib

CHARACTERS = "0123456789-:./nA\xb0"
FAMILIES = ("BPG_ArialBold", "BPG_Arial")
_fonts = {}


def _png_alpha(path):
    """The alpha channel of an 8-bit RGBA PNG (not interlaced), as rows of bytes."""
    data = open(path, "rb").read()
    width, height, depth, kind = struct.unpack(">IIBB", data[16:26])
    if depth != 8 or kind != 6:
        raise ValueError("%s: not 8-bit RGBA" % path)
    at, packed = 8, b""
    while at < len(data):
        length, name = struct.unpack(">I4s", data[at:at + 8])
        if name == b"IDAT":
            packed += data[at + 8:at + 8 + length]
        at += 12 + length
    raw = zlib.decompress(packed)
    stride, rows, previous = 4 * width, [], bytearray(4 * width)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row[3::4]))
        previous = row
    return rows


def _tight(cells):
    """The set of cells moved to start at (0, 0), and its width and height."""
    if not cells:
        return None
    x0, y0 = min(x for x, _ in cells), min(y for _, y in cells)
    moved = frozenset((x - x0, y - y0) for x, y in cells)
    return moved, max(x for x, _ in moved) + 1, max(y for _, y in moved) + 1


def _line_height(folder, family, size):
    """Height of the font's line (its "0" cell), read from its XML alone; 0 when there is no such font."""
    path = os.path.join(folder, "%s_%d.xml" % (family, size))
    if not os.path.exists(path):
        return 0
    m = re.search(r'<c c="0" r="\d+,(\d+),\d+,(\d+)"', open(path, "rb").read().decode("utf-16"))
    return int(m.group(2)) - int(m.group(1)) if m else 0


def font(folder, family, size):
    """The glyphs of one font: character -> (cells, width, height), the cells where the glyph is opaque."""
    key = (folder, family, size)
    if key not in _fonts:
        base = os.path.join(folder, "%s_%d" % (family, size))
        glyphs = {}
        if os.path.exists(base + ".xml") and os.path.exists(base + ".png"):
            text = open(base + ".xml", "rb").read().decode("utf-16")
            alpha = _png_alpha(base + ".png")
            for c, rect in re.findall(r'<c c="(.|&quot;|&amp;|&lt;|&gt;)" r="(\d+,\d+,\d+,\d+)"', text):
                if c not in CHARACTERS:
                    continue
                x1, y1, x2, y2 = map(int, rect.split(","))
                cells = {(x, y) for y in range(y1, y2) for x in range(x1, x2) if alpha[y][x] > 127}
                if cells:
                    glyphs[c] = _tight(cells)
        _fonts[key] = glyphs
    return _fonts[key]


def _ink(shot, rect):
    """Pixels of the rectangle clearly nearer white than its commonest colour (the panel's face)."""
    counts = shot.colours(rect, 1)
    face = max(counts, key=counts.get)
    level = (sum(face) / 3 + 255) / 2
    x1, y1, x2, y2 = rect
    return {(x, y) for y in range(y1, y2) for x in range(x1, x2)
            if min(shot.px(x, y)) > level and max(shot.px(x, y)) - min(shot.px(x, y)) < 60}


def _glyph_groups(ink):
    """The ink cut at blank columns, left to right."""
    groups, current, last = [], set(), None
    for x in sorted({x for x, _ in ink}):
        if last is not None and x > last + 1:
            groups.append(current)
            current = set()
        current |= {(x, y) for (cx, y) in ink if cx == x}
        last = x
    if current:
        groups.append(current)
    return [_tight(g) for g in groups]


def _likeness(a, b):
    """How well two tight glyphs agree: shared cells over cells of either, 0 when their sizes differ by more
    than a pixel."""
    (ca, wa, ha), (cb, wb, hb) = a, b
    if abs(wa - wb) > 1 or abs(ha - hb) > 1:
        return 0.0
    return len(ca & cb) / len(ca | cb)


FONTS = os.path.join("media", "font")  # the program's fonts, in the bundle it runs in


def value_box(rect):
    """Where a value panel writes its value: the lower half of the panel."""
    x1, y1, x2, y2 = rect
    return x1 + 3, y1 + (y2 - y1) * 9 // 20, x2 - 3, y2 - 3


def read_value(shot, rect):
    """The text a value panel shows (see read_text), read with the program's fonts."""
    return read_text(shot, value_box(rect), FONTS)


def read_text(shot, rect, folder, sizes=range(10, 41)):
    """The readout's text in the rectangle ("" for no ink, None when it matches no font), read with the font
    whose glyphs match best."""
    groups = _glyph_groups(_ink(shot, rect))
    if not groups:
        return ""
    tallest = max(h for _, _, h in groups)
    read_before = {k for k in _fonts if k[0] == folder}
    best, text = 0.0, None
    for family in FAMILIES:
        for size in sizes:
            # Digits stand about three quarters of the line high: fonts far off that are not decoded. Dashes
            # alone say nothing of the size: the fonts read before serve (all of them before any was read).
            line = _line_height(folder, family, size)
            if tallest >= 8 and not tallest <= line <= 2.2 * tallest:
                continue
            if tallest < 8 and read_before and (folder, family, size) not in read_before:
                continue
            glyphs = font(folder, family, size)
            if not glyphs:
                continue
            read, total = "", 0.0
            for g in groups:
                score, c = max((_likeness(g, glyph), c) for c, glyph in glyphs.items())
                read += c
                total += score
            if total / len(groups) > best:
                best, text = total / len(groups), read
    return text if best >= 0.6 else None


def number(text):
    """The leading number of a readout ("305\xb0" -> 305), None when it holds none."""
    m = re.match(r"-?\d+(\.\d+)?", text or "")
    return float(m.group(0)) if m else None
