# tilepalettemapper.TilePaletteMapper: binding to one tile grid, indexing by
# tile, and the checks on mappings.
import displayio
import tilepalettemapper


def put(obj, index, value):
    obj[index] = value


def err(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


p = displayio.Palette(4)
m = tilepalettemapper.TilePaletteMapper(p, 3)
print(m.width, m.height, m.tilegrid, m.pixel_shader is p)
err(lambda: m[0])
b = displayio.Bitmap(4, 2, 4)
g = displayio.TileGrid(b, pixel_shader=m, width=3, height=2, tile_width=2, tile_height=2)
print(m.width, m.height, m.tilegrid is g, m[0], m[2, 1])
m[4] = [2, 1]
print(m[1, 1], m[4])
err(lambda: m[6])
err(lambda: m[3, 0])
err(lambda: m[-1])
err(lambda: m[0:2])
err(lambda: put(m, 0, [0, 1, 2, 3]))
err(lambda: put(m, 0, [4]))
err(lambda: displayio.TileGrid(b, pixel_shader=m))
err(lambda: tilepalettemapper.TilePaletteMapper(b, 3))
c = tilepalettemapper.TilePaletteMapper(displayio.ColorConverter(), 2)
g2 = displayio.TileGrid(b, pixel_shader=displayio.Palette(2))
g2.pixel_shader = c
print(c[0], c.tilegrid is g2)
c[0] = [0xFFFFFF, 0x123456]
print(c[0])
err(lambda: put(c, 0, [0x1000000]))
