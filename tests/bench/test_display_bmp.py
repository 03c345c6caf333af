"""End-to-end: BMP files written by other tools (Pillow and ImageMagick), at
every depth the reader takes and with every header size (and layouts no
tool here writes: two bits a pixel, 16 bits without masks, rows stored
top-down, written by the test itself), shown through
OnDiskBitmap tile grids on the TFT: each must show the pixels the file holds
as the tool itself reads them back, at the precision of the file and the
RGB565 panel (the smaller of the two per channel)."""
import os
import random
import subprocess
import sys
import tempfile

try:
    from PIL import Image
except ImportError:
    # The system's Python has the imaging library.
    os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_display_terminal import read_png  # noqa: E402
from test_boot import check  # noqa: E402

VELORIN = sys.argv[1]
ENV = dict(os.environ)
ENV.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")
W, H = 37, 23  # odd sizes: rows padded to four bytes at every depth
TFT_INIT = "bytes((0x01, 0x80, 0x96, 0x11, 0x80, 0xFF, 0x3A, 0x01, 0x55, 0x36, 0x01, 0x00, 0x29, 0x80, 0x0A))"

# (name, how it is made, bits kept per channel: red, green, blue)
VARIANTS = [
    ("pil-1", ("pil", "1"), (8, 8, 8)),
    ("pil-8", ("pil", "P"), (8, 8, 8)),
    ("pil-grey", ("pil", "L"), (8, 8, 8)),
    ("pil-24", ("pil", "RGB"), (8, 8, 8)),
    ("pil-32", ("pil", "RGBA"), (8, 8, 8)),
    ("im-1", ("im", ["-monochrome"], "BMP3"), (8, 8, 8)),
    ("im-4", ("im", ["-colors", "16", "-type", "Palette"], "BMP3"), (8, 8, 8)),
    ("im-8", ("im", ["-colors", "200", "-type", "Palette"], "BMP3"), (8, 8, 8)),
    ("im-565", ("im", ["-define", "bmp:subtype=RGB565"], "BMP"), (5, 6, 5)),
    ("im-555", ("im", ["-define", "bmp:subtype=RGB555"], "BMP"), (5, 5, 5)),
    ("im-24", ("im", [], "BMP3"), (8, 8, 8)),
    ("im-24-v5", ("im", [], "BMP"), (8, 8, 8)),
    ("im-32", ("im", ["-alpha", "set", "-define", "bmp:subtype=ARGB8888"], "BMP"), (8, 8, 8)),
    ("im-core-24", ("im", [], "BMP2"), (8, 8, 8)),
    ("im-core-8", ("im", ["-colors", "100", "-type", "Palette"], "BMP2"), (8, 8, 8)),
    ("im-core-4", ("im", ["-colors", "12", "-type", "Palette"], "BMP2"), (8, 8, 8)),
    ("crafted-2", ("crafted", "2"), (8, 8, 8)),
    ("crafted-555", ("crafted", "555"), (5, 5, 5)),
    ("crafted-top-down", ("crafted", "top-down"), (8, 8, 8)),
]


HELD = {}  # the pixels of the files the test writes itself


def source_image(seed):
    """A picture with gradients, edges and noise."""
    r = random.Random(seed)
    im = Image.new("RGB", (W, H))
    for y in range(H):
        for x in range(W):
            if r.random() < 0.2:
                c = (r.randrange(256), r.randrange(256), r.randrange(256))
            else:
                c = (x * 255 // (W - 1), y * 255 // (H - 1), (x * y) % 256)
            im.putpixel((x, y), c)
    return im


def crafted(src, kind):
    """BMP layouts no tool here writes: two bits a pixel, 16 bits without
    masks (RGB555), rows stored top-down (a negative height). Written from
    the format's definition; the pixels the file holds come back too."""
    import struct
    w, h = src.size
    if kind == "2":
        pal = [(0, 0, 0), (255, 0, 0), (0, 255, 128), (255, 255, 255)]
        idx = lambda c: min(range(4), key=lambda i: sum((a - b) ** 2 for a, b in zip(c, pal[i])))  # noqa: E731
        stride = (2 * w + 31) // 32 * 4
        rows = []
        for y in range(h - 1, -1, -1):
            row = bytearray(stride)
            for x in range(w):
                row[x // 4] |= idx(src.getpixel((x, y))) << (6 - 2 * (x % 4))
            rows.append(bytes(row))
        table = b"".join(bytes((b, g, r, 0)) for r, g, b in pal)
        bpp, height = 2, h
        held = Image.new("RGB", (w, h))
        for y in range(h):
            for x in range(w):
                held.putpixel((x, y), pal[idx(src.getpixel((x, y)))])
    elif kind == "555":
        stride = (2 * w + 3) // 4 * 4
        rows = []
        for y in range(h - 1, -1, -1):
            row = bytearray(stride)
            for x in range(w):
                r, g, b = src.getpixel((x, y))
                struct.pack_into("<H", row, 2 * x, (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))
            rows.append(bytes(row))
        table, bpp, height = b"", 16, h
        held = src
    else:
        stride = (3 * w + 3) // 4 * 4
        rows = []
        for y in range(h):
            row = bytearray(stride)
            for x in range(w):
                r, g, b = src.getpixel((x, y))
                row[3 * x:3 * x + 3] = bytes((b, g, r))
            rows.append(bytes(row))
        table, bpp, height = b"", 24, -h
        held = src
    offset = 14 + 40 + len(table)
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, w, height, 1, bpp, 0, len(pixels), 2835, 2835, 0, 0)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return head + info + table + pixels, held


def make(tmp, name, how, src):
    path = os.path.join(tmp, name + ".bmp")
    if how[0] == "crafted":
        data, held = crafted(src, how[1])
        with open(path, "wb") as f:
            f.write(data)
        HELD[path] = held
        return path
    if how[0] == "pil":
        src.convert(how[1]).save(path)
    else:
        png = os.path.join(tmp, "source.png")
        src.save(png)
        subprocess.run(["convert", png] + how[1] + ["-compress", "None", "%s:%s" % (how[2], path)], check=True,
                       timeout=60)
    return path


def kept(rgb, bits):
    """The channels at the kept precision and the panel's."""
    r, g, b = rgb
    panel = (5, 6, 5)
    return tuple(v >> (8 - min(k, p)) for v, k, p in zip((r, g, b), bits, panel))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        src = source_image(24)
        files = [(name, make(tmp, name, how, src), bits) for name, how, bits in VARIANTS]
        lines = ["import board, displayio, fourwire, busdisplay, storage",
                 "storage.remount('/', readonly=False)",
                 "displayio.release_displays()",
                 "bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10, reset=board.D8)",
                 "display = busdisplay.BusDisplay(bus, %s, width=320, height=240, auto_refresh=False)" % TFT_INIT,
                 "root = displayio.Group()",
                 "files = []"]
        places = []
        for i, (name, path, _) in enumerate(files):
            x, y = 2 + (i % 7) * (W + 8), 2 + (i // 7) * (H + 8)
            places.append((x, y))
            data = open(path, "rb").read()
            lines.append("with open('/%s.bmp', 'wb') as f: f.write(%r)" % (name, data))
            lines.append("odb = displayio.OnDiskBitmap('/%s.bmp')" % name)
            lines.append("print(%r, odb.width, odb.height, type(odb.pixel_shader).__name__)" % name)
            lines.append("root.append(displayio.TileGrid(odb, pixel_shader=odb.pixel_shader, x=%d, y=%d))" % (x, y))
        lines += ["display.root_group = root", "display.refresh()", "print('shown')"]
        prog = os.path.join(tmp, "show.py")
        with open(prog, "w") as f:
            f.write("\n".join(lines) + "\n")
        with open(os.path.join(tmp, "tft.bench"), "w") as f:
            f.write("spi add D10 tft\n")
        png = os.path.join(tmp, "shot.png")
        proc = subprocess.run([VELORIN, "run", "--clock", "virtual", "--board", "test", "--bench",
                               os.path.join(tmp, "tft.bench"), "--screenshot", png, prog],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=ENV, timeout=300)
        out = proc.stdout.decode(errors="replace")
        check(proc.returncode == 0 and out.endswith("shown\n"), out[-3000:])
        got = read_png(png)
        for (name, path, bits), (x0, y0) in zip(files, places):
            check("%s %d %d" % (name, W, H) in out, "%s: size as read: %s" % (name, out))
            want = HELD[path] if path in HELD else Image.open(path).convert("RGB")
            for y in range(H):
                for x in range(W):
                    v = got[y0 + y][x0 + x]
                    shown = (v >> 16, (v >> 8) & 0xFF, v & 0xFF)
                    w = want.getpixel((x, y))
                    check(kept(shown, bits) == kept(w, bits),
                          "%s: pixel (%d, %d) shows %r, the file %r" % (name, x, y, shown, w))
        print("%d files ok" % len(files))


if __name__ == "__main__":
    main()
