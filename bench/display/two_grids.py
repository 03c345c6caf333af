# The compositing benchmark's scene: a 320x240 RGB565 display filled by a
# 10x8 grid of 32x32 tiles, with a 4x4 grid of 16x16 sprites above it whose
# colour 0 is transparent; both share one 16-colour palette.
import displayio
CONFIG = dict(width=320, height=240, rotation=0, depth=16)
pal = displayio.Palette(16)
for i in range(16):
    pal[i] = (i * 0x111111) ^ 0x123456
bg = displayio.Bitmap(32, 32, 16)
for i in range(32 * 32):
    bg[i] = (i * 7 + i // 32) % 16
sprite = displayio.Bitmap(16, 16, 16)
for i in range(256):
    sprite[i] = i % 16
pal.make_transparent(0)
root = displayio.Group()
root.append(displayio.TileGrid(bg, pixel_shader=pal, width=10, height=8))
root.append(displayio.TileGrid(sprite, pixel_shader=pal, width=4, height=4, x=100, y=60))
