"""Writes fonts in the binary font format (sections head, cmap, loca and
glyf; one bit a pixel), from glyphs {code: (advance, x, y, rows of "#")}:
the codes in one sparse range, glyph 0 empty."""
import struct


def _bits(values):
    out, acc, n = bytearray(), 0, 0
    for count, v in values:
        for i in range(count - 1, -1, -1):
            acc = (acc << 1) | ((v >> i) & 1)
            n += 1
            if n == 8:
                out.append(acc)
                acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def _section(tag, body):
    return struct.pack("<I", 8 + len(body)) + tag + body


def write(glyphs, size, ascent, advance=0):
    codes = sorted(glyphs)
    glyf, offsets = _bits([(5, 0)] * 5), [8]
    for cp in codes:
        adv, x, y, rows = glyphs[cp]
        h, w = len(rows), len(rows[0]) if rows else 0
        offsets.append(8 + len(glyf))
        glyf += _bits([(5, adv), (5, x & 31), (5, y & 31), (5, w), (5, h)] +
                      [(1, c == "#") for r in rows for c in r])
    head = struct.pack("<IHHHhHhHhhHHBBBBBBBBBB", 1, 4, size, ascent, ascent - size, ascent, ascent - size, 0,
                       ascent - size, ascent, advance, 0, 1, 1, 0, 1, 5, 5, 5, 0, 0, 0)
    first = codes[0]
    cmap = struct.pack("<I", 1) + struct.pack("<IIHHHBB", 12 + 16, first, codes[-1] - first + 1, 1, len(codes), 3, 0)
    cmap += b"".join(struct.pack("<H", c - first) for c in codes)
    loca = struct.pack("<I", len(offsets)) + b"".join(struct.pack("<I", o) for o in offsets)
    return b"".join(_section(t, b) for t, b in ((b"head", head), (b"cmap", cmap), (b"loca", loca),
                                                 (b"glyf", glyf)))
