# A benchmark scene of vector shapes: a 320x240 RGB565 display with a
# background rectangle, and circles, rectangles and polygons (a star among
# them, whose rows have several spans) over it, some of them overlapping.
import displayio
import vectorio
CONFIG = dict(width=320, height=240, rotation=0, depth=16)
pal = displayio.Palette(8)
for i in range(8):
    pal[i] = (i * 0x1F2F3F) ^ 0x0F3C69
root = displayio.Group()
root.append(vectorio.Rectangle(pixel_shader=pal, width=320, height=240, x=0, y=0, color_index=1))
for k in range(6):
    root.append(vectorio.Circle(pixel_shader=pal, radius=18 + 6 * k, x=30 + 52 * k, y=60, color_index=2 + k % 5))
    root.append(vectorio.Rectangle(pixel_shader=pal, width=40, height=24 + 4 * k, x=8 + 52 * k, y=120,
                                   color_index=3 + k % 4))
star = [(60, 0), (75, 45), (120, 45), (84, 72), (98, 118), (60, 90), (22, 118), (36, 72), (0, 45), (45, 45)]
for k in range(3):
    root.append(vectorio.Polygon(pixel_shader=pal, points=star, x=10 + 105 * k, y=118, color_index=4 + k))
