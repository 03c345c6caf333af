# bitmaptools and bitmapfilter: argument checks with their messages, and
# cases whose answer is known by hand.
import array
import displayio
import bitmaptools
import bitmapfilter


def err(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


b2 = displayio.Bitmap(10, 4, 2)
b16 = displayio.Bitmap(10, 4, 65536)
b8 = displayio.Bitmap(10, 4, 256)
err(lambda: bitmaptools.fill_region(b2, 0, 0, 2, 2, 2))
err(lambda: bitmaptools.draw_line(b2, 0, 0, 2, 2, -1))
err(lambda: bitmaptools.draw_line(b2, 0, 0, 40000, 2, 1))
err(lambda: bitmaptools.draw_circle(b2, 11, 0, 2, 1))
err(lambda: bitmaptools.draw_circle(b2, 0, 0, -1, 1))
err(lambda: bitmaptools.draw_polygon(b2, array.array("h", [0, 1]), array.array("h", [0]), 1))
err(lambda: bitmaptools.draw_polygon(b2, array.array("h", [0, 1]), array.array("b", [0, 1]), 1))
err(lambda: bitmaptools.boundary_fill(b2, 10, 0, 1))
err(lambda: bitmaptools.boundary_fill(b2, 0, 0, 5))
err(lambda: bitmaptools.boundary_fill(b2, 0, 0, 1, 7))
err(lambda: bitmaptools.replace_color(b2, 0, 3))
err(lambda: bitmaptools.blit(b2, b8, 11, 0))
err(lambda: bitmaptools.blit(b2, b8, 0, 0, x1=11))
err(lambda: bitmaptools.arrayblit(b8, bytes(39)))
err(lambda: bitmaptools.readinto(b8, None, 24, element_size=2))
err(lambda: bitmaptools.readinto(b8, None, 12))
err(lambda: bitmaptools.readinto(b8, None, 8, element_size=3))
err(lambda: bitmaptools.rotozoom(b2, b8))
err(lambda: bitmaptools.rotozoom(b8, b2, dest_clip0=[0, 0]))
err(lambda: bitmaptools.alphablend(b8, b8, b16, displayio.Colorspace.L8))
err(lambda: bitmaptools.alphablend(b16, b16, b16, displayio.Colorspace.L8))
err(lambda: bitmaptools.alphablend(b8, b8, b8, displayio.Colorspace.RGB565))
err(lambda: bitmaptools.alphablend(b8, b8, b8, displayio.Colorspace.RGB888))
err(lambda: bitmaptools.alphablend(b8, b8, b8, displayio.Colorspace.L8, mask=b16))
err(lambda: bitmaptools.alphablend(b8, b8, b8, displayio.Colorspace.L8, mask=displayio.Bitmap(2, 2, 256)))
err(lambda: bitmaptools.dither(b2, displayio.Bitmap(9, 4, 65536), displayio.Colorspace.RGB565))
err(lambda: bitmaptools.dither(b8, b16, displayio.Colorspace.RGB565))
err(lambda: bitmaptools.dither(b2, b8, displayio.Colorspace.RGB565))
err(lambda: bitmaptools.dither(b2, b16, displayio.Colorspace.L8))
err(lambda: bitmaptools.dither(b2, b16, displayio.Colorspace.RGB888))
print(bitmaptools.DitherAlgorithm.Atkinson, bitmaptools.BlendMode.Screen)
err(lambda: bitmapfilter.morph(b8, [1] * 9))
err(lambda: bitmapfilter.morph(b16, [1] * 8))
err(lambda: bitmapfilter.morph(b16, [1] * 4))
err(lambda: bitmapfilter.mix(b16, (1, 2, 3)))
err(lambda: bitmapfilter.lookup(b16, (abs, abs)))
err(lambda: bitmapfilter.false_color(b16, displayio.Palette(255)))
err(lambda: bitmapfilter.blend(b16, b16, b8, bytes(4096)))
err(lambda: bitmapfilter.blend(b16, b16, b16, bytes(4095)))
err(lambda: bitmapfilter.blend_precompute(lambda a, b: a, bytes(4096)))
err(lambda: bitmapfilter.blend_precompute(lambda a, b: a, bytearray(4000)))
print(bitmapfilter.ChannelScale(1, 2, 3), bitmapfilter.ChannelMixerOffset(*range(12)).b_add)


def show(b):
    for y in range(b.height):
        print("".join("%x" % b[x, y] for x in range(b.width)))


# A line across the edge writes only what lies inside.
bitmaptools.draw_line(b2, -5, 3, 20, 3, 1)
show(b2)
# Filling with the colour already there changes nothing; a region.
bitmaptools.boundary_fill(b2, 0, 3, 1)
bitmaptools.boundary_fill(b2, 4, 0, 1)
show(b2)
# A bitmap blitted onto itself one pixel to the right.
row = displayio.Bitmap(6, 1, 256)
for i in range(6):
    row[i] = i + 1
bitmaptools.blit(row, row, 1, 0, 0, 0, 5, 1)
print([row[i] for i in range(6)])
# Uniform mid-grey (luma 128) dithers to half the pixels lit; a 40 pixel
# wide 1-bit bitmap packs each row in two words, first pixel in the top bit
# of the first byte.
grey = displayio.Bitmap(40, 4, 256)
grey.fill(128)
bw = displayio.Bitmap(40, 4, 2)
bitmaptools.dither(bw, grey, displayio.Colorspace.L8)
show(bw)
print(bytes(bw)[:8].hex(), len(bytes(bw)))
# A kernel summing to 0 multiplies by 1; a table of a function above 1.
k = displayio.Bitmap(3, 1, 65536)
k[1] = 0x1F00  # blue 31 (RGB565 stored byte-swapped)
bitmapfilter.morph(k, [0, 0, 0, -1, 2, -1, 0, 0, 0])
print(["%04x" % k[i] for i in range(3)])
print(set(bitmapfilter.blend_precompute(lambda a, b: 2.0)))
# A flood fill along a path winding up and down round 120 walls of a large
# bitmap fills all of it and none of the walls.
maze = displayio.Bitmap(480, 320, 4)
for x in range(3, 480, 4):
    if (x // 4) % 2:
        bitmaptools.fill_region(maze, x, 1, x + 1, 320, 2)
    else:
        bitmaptools.fill_region(maze, x, 0, x + 1, 319, 2)
bitmaptools.boundary_fill(maze, 0, 0, 1)
print([maze[x, y] for x, y in ((0, 0), (2, 319), (4, 0), (478, 319), (479, 0), (3, 100), (7, 0))])
