# displayio.OnDiskBitmap: BMP files the reader takes and damaged or
# unsupported ones, each refused with the field it failed on.
import displayio
import storage
import struct

storage.remount("/", readonly=False)


def bmp(width=4, height=2, bpp=8, header=40, compression=0, colors=0, offset=None, palette=None, pixels=None,
        masks=None, size=None):
    """A BMP file from its fields (any of them wrong on purpose)."""
    if palette is None:
        entry = (lambda i: bytes((i, i, i))) if header == 12 else (lambda i: bytes((i, i, i, 0)))
        palette = b"".join(entry(i) for i in range(1 << bpp)) if bpp <= 8 else b""
    extra = b"" if masks is None else struct.pack("<III", *masks)
    if header == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bpp)
    else:
        info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bpp, compression, 0, 0, 0, colors, 0)
        info += bytes(header - 40)
    if offset is None:
        offset = 14 + len(info) + len(extra) + len(palette)
    if pixels is None:
        stride = (bpp * abs(width) + 31) // 32 * 4
        pixels = bytes(stride * abs(height))
    body = info + extra + palette + pixels
    head = b"BM" + struct.pack("<IHHI", 14 + len(body) if size is None else size, 0, 0, offset)
    return head + body


def load(data):
    with open("/t.bmp", "wb") as f:
        f.write(data)
    try:
        b = displayio.OnDiskBitmap("/t.bmp")
        s = b.pixel_shader
        if isinstance(s, displayio.Palette):
            print("ok", b.width, b.height, "palette", len(s), [hex(s[i]) for i in range(min(len(s), 3))])
        else:
            print("ok", b.width, b.height, type(s).__name__)
    except Exception as e:
        print(type(e).__name__, e)


load(bmp())
load(bmp(header=12))
load(bmp(header=108))
load(bmp(header=124))
load(bmp(bpp=1, colors=1))  # one colour: black and white
load(bmp(bpp=16))
load(bmp(bpp=16, compression=3, masks=(0xF800, 0x07E0, 0x001F)))
load(bmp(bpp=32, compression=3, masks=(0xFF0000, 0xFF00, 0xFF)))
load(bmp(width=3, height=-2, bpp=24))  # rows stored top-down
load(b"")
load(b"BM" + bytes(10))
load(b"XM" + bmp()[2:])
load(bmp(header=56))
load(bmp(header=64))
load(bmp(compression=1))
load(bmp(compression=2, bpp=4))
load(bmp(compression=4))
load(bmp(compression=3, bpp=8))
load(bmp(bpp=16, compression=3, masks=(0xF0F0, 0x0F00, 0x000F)))
load(bmp(bpp=16, compression=3, masks=(0x1F0000, 0x07E0, 0x001F)))
load(bmp(bpp=3))
load(bmp(bpp=0))
load(bmp(width=0))
load(bmp(width=40000))
load(bmp(height=0))
load(bmp(colors=300))
load(bmp(palette=b"\x00" * 40)[:14 + 40 + 40])
load(bmp(offset=100000))
load(bmp(pixels=bytes(5)))
load(bmp(width=-4))
try:
    displayio.OnDiskBitmap(5)
except TypeError as e:
    print("TypeError", e)
with open("/t.bmp") as f:
    try:
        displayio.OnDiskBitmap(f)
    except TypeError as e:
        print("TypeError", e)
try:
    displayio.OnDiskBitmap("/missing.bmp")
except OSError as e:
    print("OSError", e.errno)
with open("/t.bmp", "wb") as f:
    f.write(bmp(width=3))
with open("/t.bmp", "rb") as f:
    print(displayio.OnDiskBitmap(f).width)
