# displayio.Group and displayio.TileGrid: membership, the list operations,
# validation, and the tile indexing rules.
import displayio


def put(obj, index, value):
    obj[index] = value


def err(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


bmp = displayio.Bitmap(8, 4, 4)
pal = displayio.Palette(4)
g = displayio.Group(scale=2, x=3, y=-4)
print(g.scale, g.x, g.y, g.hidden, len(g), bool(g))
t = [displayio.TileGrid(bmp, pixel_shader=pal, x=i) for i in range(4)]
g.append(t[0])
g.append(t[1])
g.insert(0, t[2])
g.insert(3, t[3])
print([g.index(x) for x in t], len(g), bool(g))
err(lambda: g.append(t[0]))
err(lambda: g.append(1))
err(lambda: g.append(displayio.Bitmap(1, 1, 2)))
err(lambda: g.index(displayio.Group()))
err(lambda: g.insert(9, displayio.TileGrid(bmp, pixel_shader=pal)))
err(lambda: g[0:1])
print(g.pop() is t[3], g.pop(0) is t[2], len(g))
g.remove(t[0])
print(len(g), g[0] is t[1], g[-1] is t[1])
g.append(t[0])   # a removed layer may be added again
g[0] = t[2]
print([g.index(x) for x in (t[2], t[0])])
del g[0]
print(len(g), g[0] is t[0])
g.append(t[3])
g.append(t[1])
g.sort(key=lambda l: -l.x)
print([l.x for l in g])
g.sort(key=lambda l: l.x, reverse=True)
print([l.x for l in g])

# Scales and positions.
err(lambda: displayio.Group(scale=0))
err(lambda: displayio.Group(scale=32768))
err(lambda: setattr(g, "scale", 0))
err(lambda: setattr(g, "scale", 40000))
err(lambda: setattr(g, "x", 32768))
err(lambda: displayio.Group(y=-32769))
g.scale = 32767
print(g.scale)

# Groups in groups: one parent at a time, never inside themselves.
a, b, c = displayio.Group(), displayio.Group(), displayio.Group()
a.append(b)
b.append(c)
err(lambda: c.append(a))
err(lambda: a.append(a))
err(lambda: c.append(b))
a.pop()
err(lambda: c.append(b))
b.append(displayio.Group())
a.append(b)
print(len(a), len(b))


class Sub(displayio.Group):
    def __init__(self):
        super().__init__(x=5)


s = Sub()
s.append(displayio.TileGrid(bmp, pixel_shader=pal))
a.append(s)
print(s.x, len(s), a.index(s))
err(lambda: displayio.Group.append(1, s))


# A subclass that skips the base initialiser still gets its native group.
class Lazy(displayio.Group):
    def __init__(self):
        pass


lazy = Lazy()
a.append(lazy)
print(lazy.scale, a.index(lazy))

# Tile grids.
err(lambda: displayio.TileGrid(displayio.Bitmap(16, 16, 2), pixel_shader=pal, tile_width=5))
err(lambda: displayio.TileGrid(displayio.Bitmap(16, 16, 2), pixel_shader=pal, tile_height=3))
err(lambda: displayio.TileGrid(pal, pixel_shader=pal))
err(lambda: displayio.TileGrid(bmp, pixel_shader=bmp))
err(lambda: displayio.TileGrid(bmp))
err(lambda: displayio.TileGrid(displayio.Bitmap(0, 4, 2), pixel_shader=pal))
err(lambda: displayio.TileGrid(bmp, pixel_shader=pal, width=0))
err(lambda: displayio.TileGrid(bmp, pixel_shader=pal, tile_width=2, default_tile=8))
tg = displayio.TileGrid(bmp, pixel_shader=pal, width=3, height=2, tile_width=2, tile_height=2, default_tile=7, x=10,
                        y=20)
print(tg.width, tg.height, tg.tile_width, tg.tile_height, tg.x, tg.y, tg[0], tg[5], tg[2, 1])
tg[1] = 3
tg[2, 1] = 0
print([tg[i] for i in range(6)])
err(lambda: tg[6])
err(lambda: tg[-1])
err(lambda: tg[-1, 0])
err(lambda: tg[0, -1])
err(lambda: tg[3, 0])
err(lambda: put(tg, 0, 8))
err(lambda: put(tg, 0, -1))
err(lambda: put(tg, 0, None))
err(lambda: tg[0:2])
print(tg.contains((10, 20, 0)), tg.contains((15, 23, 0)), tg.contains((16, 20, 0)), tg.contains((9, 20, 0)),
      tg.contains((10, 24, 0)))
for attr in ("flip_x", "flip_y", "transpose_xy", "hidden"):
    setattr(tg, attr, True)
    print(attr, getattr(tg, attr))
tg.x = -3
print(tg.x)
err(lambda: setattr(tg, "y", 40000))
print(tg.bitmap is bmp, tg.pixel_shader is pal)
tg.bitmap = displayio.Bitmap(8, 4, 2)
err(lambda: setattr(tg, "bitmap", displayio.Bitmap(8, 5, 2)))
tg.pixel_shader = displayio.ColorConverter()
err(lambda: setattr(tg, "pixel_shader", 5))
big = displayio.TileGrid(displayio.Bitmap(300, 1, 2), pixel_shader=pal, tile_width=1, width=2)
big[1] = 299
print(big[0], big[1])
