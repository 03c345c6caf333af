# A 320x240 RGB565 display filled by a 5x4 grid of one 64x60 RGB565 image
# through a colour converter (its pixels vary, so the converter's one-entry
# cache rarely helps).
import displayio
CONFIG = dict(width=320, height=240, rotation=0, depth=16)
img = displayio.Bitmap(64, 60, 65536)
for i in range(64 * 60):
    img[i] = (i * 2654435761) & 0xFFFF
conv = displayio.ColorConverter(input_colorspace=displayio.Colorspace.RGB565)
root = displayio.Group()
root.append(displayio.TileGrid(img, pixel_shader=conv, width=5, height=4))
