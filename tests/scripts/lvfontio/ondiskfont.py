# lvfontio.OnDiskFont: fonts in the binary font format written here from
# the format's definition, their glyphs cached into atlas slots as a
# terminal draws them (narrow and double-width ones), and damaged files
# refused whole.
import displayio
import lvfontio
import storage
import struct
import terminalio

storage.remount("/", readonly=False)

GLYPHS = {  # codepoint: (advance, x, y, rows of "#")
    0x41: (4, 0, 0, [".##.", "#..#", "####", "#..#", "#..#"]),
    0x42: (4, 0, 0, ["###.", "#..#", "###.", "#..#", "###."]),
    0x43: (4, 1, 1, ["##", "#.", "##"]),
    0x20: (4, 0, 0, []),
    0x4E00: (8, 0, 2, ["########", "........", "########"]),
}


def bits(values):
    """Values (count, value) packed most significant bit first."""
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


def section(tag, body):
    return struct.pack("<I", 8 + len(body)) + tag + body


def font(bpp=1, size=8, ascent=7, skip=(), loca32=False, head_extra=None, cmap_count=None, loca_count=None,
         glyf_cut=0, compression=0):
    order = [0x20, 0x41, 0x42, 0x43, 0x4E00]
    glyf = b""
    offsets = [8]  # glyph 0: empty
    glyf += bits([(4, 0), (4, 0), (4, 0), (4, 0), (4, 0)])
    for cp in order:
        adv, x, y, rows = GLYPHS[cp]
        h, w = len(rows), len(rows[0]) if rows else 0
        offsets.append(8 + len(glyf))
        vals = [(4, adv), (4, x & 15), (4, y & 15), (4, w), (4, h)]
        vals += [(bpp, (1 << bpp) - 1 if c == "#" else 0) for r in rows for c in r]
        glyf += bits(vals)
    head = struct.pack("<IHHHhHhHhhHHBBBBBBBBBB", 1, 4, size, ascent, -1, ascent, -1, 0, -1, ascent, 0, 0,
                       1 if loca32 else 0, 1, 0, bpp, 4, 4, 4, compression, 0, 0)
    if head_extra is not None:
        head = head_extra
    # Three ranges: the space alone (tiny: the id follows the code), A to C
    # (full: an id byte each) and the wide glyph (sparse tiny: a code list).
    recs = struct.pack("<IIHHHBB", 12 + 48, 0x20, 1, 1, 0, 2, 0)
    recs += struct.pack("<IIHHHBB", 12 + 48, 0x41, 3, 2, 3, 0, 0)
    recs += struct.pack("<IIHHHBB", 12 + 48 + 3 + 1, 0x4E00, 1, 5, 1, 3, 0)
    cmap_data = bytes((0, 1, 2)) + b"\x00" + struct.pack("<H", 0)
    cmap = struct.pack("<I", 3 if cmap_count is None else cmap_count) + recs + cmap_data
    loca = struct.pack("<I", len(offsets) if loca_count is None else loca_count)
    loca += b"".join(struct.pack("<I" if loca32 else "<H", o) for o in offsets)
    parts = [(b"head", head), (b"cmap", cmap), (b"loca", loca), (b"glyf", glyf[:len(glyf) - glyf_cut])]
    return b"".join(section(t, b) for t, b in parts if t not in skip)


def save(data, name="/f.bin"):
    with open(name, "wb") as f:
        f.write(data)
    return name


def err(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


def atlas(f, slots):
    b = f.bitmap
    cell = f.get_bounding_box()[0]
    for y in range(b.height):
        print("".join("".join("#" if b[s * cell + x, y] else "." for x in range(cell)) + "|" for s in slots))


f = lvfontio.OnDiskFont(save(font()), max_glyphs=8)
print(f.get_bounding_box(), f.bitmap.width, f.bitmap.height, f.bitmap.bits_per_value)
palette = displayio.Palette(2)
tiles = f.bitmap.width // 4
area = displayio.TileGrid(f.bitmap, pixel_shader=palette, width=5, height=2, tile_width=4, tile_height=8)
t = terminalio.Terminal(area, f)


def cells():
    return [[area[x, y] for x in range(5)] for y in range(2)]


t.write("AB\u4e00C".encode())
print(cells(), t.cursor_x, t.cursor_y)
slots = sorted(set(area[x, y] for y in range(2) for x in range(5)))
atlas(f, slots)
# A double-width glyph in the last column: a space there, the glyph on the
# next row.
t.write("\r\x1b[1;5H\u4e00".encode())
print(cells(), t.cursor_x, t.cursor_y)

# Two slots: the space takes one and A the other; B finds none while both
# are shown and draws nothing; once A is overwritten its slot goes to C.
f2 = lvfontio.OnDiskFont(save(font()), max_glyphs=2)
area2 = displayio.TileGrid(f2.bitmap, pixel_shader=palette, width=4, height=1, tile_width=4, tile_height=8)
print(f2.bitmap.width // 4)
t2 = terminalio.Terminal(area2, f2)
t2.write(b"\x1b[2JAB")
print([area2[x, 0] for x in range(4)], t2.cursor_x)
t2.write(b"\r C")
print([area2[x, 0] for x in range(4)], t2.cursor_x)
atlas(f2, [0, 1])

print(lvfontio.OnDiskFont(save(font(bpp=4)), max_glyphs=3).bitmap.bits_per_value)
print(lvfontio.OnDiskFont(save(font(loca32=True))).get_bounding_box())
err(lambda: lvfontio.OnDiskFont("/missing.bin"))
err(lambda: lvfontio.OnDiskFont(save(font(skip=(b"loca",)))))
err(lambda: lvfontio.OnDiskFont(save(font(skip=(b"head",)))))
err(lambda: lvfontio.OnDiskFont(save(font(bpp=3))))
err(lambda: lvfontio.OnDiskFont(save(font(compression=1))))
err(lambda: lvfontio.OnDiskFont(save(font(size=0))))
err(lambda: lvfontio.OnDiskFont(save(font(head_extra=bytes(20)))))
err(lambda: lvfontio.OnDiskFont(save(font(cmap_count=100000))))
err(lambda: lvfontio.OnDiskFont(save(font(loca_count=1000))))
err(lambda: lvfontio.OnDiskFont(save(font(glyf_cut=4))))
err(lambda: lvfontio.OnDiskFont(save(font()[:30])))
err(lambda: lvfontio.OnDiskFont(save(b"")))
err(lambda: lvfontio.OnDiskFont(save(struct.pack("<I", 4) + b"head")))
err(lambda: lvfontio.OnDiskFont(save(font()), max_glyphs=0))
err(lambda: lvfontio.OnDiskFont(5))
