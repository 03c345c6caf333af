# displayio.Palette and displayio.ColorConverter: colour forms, transparency
# and conversion of every input format.
import displayio


def put(obj, index, value):
    obj[index] = value


def err(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


p = displayio.Palette(3)
print(len(p), bool(p), list(p), p[-1])
p[0] = (255, 0, 0)
p[1] = [0, 0x80, 1]
p[2] = b"\x00\x00\xff\x00"
print([hex(p[i]) for i in range(3)])
p[-1] = bytearray(b"\x12\x34\x56")
p[0] = 0xFFFFFF
print([hex(p[i]) for i in range(3)])
err(lambda: put(p, 0, -1))
err(lambda: put(p, 0, 0x1000000))
err(lambda: put(p, 0, 1.5))
err(lambda: put(p, 0, b"\x01\x02"))
err(lambda: put(p, 0, (1, 2, 3, 4, 5)))
err(lambda: put(p, 0, (1, 2, 300)))
err(lambda: p[3])
err(lambda: p[-4])
err(lambda: displayio.Palette(0))
err(lambda: displayio.Palette(32768))
print(p.is_transparent(1))
p.make_transparent(1)
print(p.is_transparent(1))
p.make_opaque(1)
print(p.is_transparent(1))
err(lambda: p.make_transparent(3))
err(lambda: p.is_transparent(-1))
print(p.dither, displayio.Palette(2, dither=True).dither)
p.dither = True
print(p.dither)

print(displayio.Colorspace.RGB565, displayio.Colorspace.BGR555_SWAPPED, displayio.Colorspace.L8)
cases = (("RGB888", 0xFFFFFF), ("RGB888", 0x123456), ("RGB565", 0xF800), ("RGB565", 0xFFFF),
         ("RGB565_SWAPPED", 0x00F8), ("BGR565", 0x001F), ("BGR565_SWAPPED", 0x1F00),
         ("RGB555", 0x7FFF), ("RGB555", 0x7C00), ("RGB555_SWAPPED", 0x007C), ("BGR555", 0x001F),
         ("BGR555_SWAPPED", 0x1F00), ("L8", 0x80), ("L8", 0xFF))
for name, v in cases:
    c = displayio.ColorConverter(input_colorspace=getattr(displayio.Colorspace, name))
    print(name, hex(v), hex(c.convert(v)))
c = displayio.ColorConverter()
c.make_transparent(0x123456)
err(lambda: c.make_transparent(0x111111))
c.make_opaque(0)
c.make_transparent(0x111111)
print(c.dither)
c.dither = True
print(c.dither)
err(lambda: c.convert(1.5))
err(lambda: displayio.ColorConverter(input_colorspace=3))
