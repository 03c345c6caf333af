# vectorio: construction checks, properties, hit tests and the listener rule.
import displayio
import vectorio


def err(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


p = displayio.Palette(3)
c = vectorio.Circle(pixel_shader=p, radius=1, x=10, y=20)
print(c.radius, c.color_index, c.x, c.y, c.location, c.hidden, c.pixel_shader is p)
print([(x, y) for y in range(18, 23) for x in range(8, 13) if c.contains(x, y)])
c.radius = -5  # cut to 16 bits, sign dropped
print(c.radius)
c.radius = 0x10003
print(c.radius)
c.color_index = 0x1FFFF
print(c.color_index)
c.location = (1, 2)
print(c.location, c.x, c.y)
err(lambda: vectorio.Circle(pixel_shader=p, radius=0))
err(lambda: vectorio.Circle(pixel_shader=displayio.Bitmap(2, 2, 2), radius=3))
err(lambda: vectorio.Circle(pixel_shader=p, radius=3, x=40000))
err(lambda: setattr(c, "location", (1, 2, 3)))
err(lambda: setattr(c, "y", -32769))
err(lambda: setattr(c, "pixel_shader", 5))

r = vectorio.Rectangle(pixel_shader=p, width=3, height=2, x=10, y=20, color_index=2)
print(r.width, r.height, r.color_index)
print([(x, y) for y in range(19, 23) for x in range(9, 14) if r.contains(x, y)])
err(lambda: vectorio.Rectangle(pixel_shader=p, width=0, height=2))
err(lambda: vectorio.Rectangle(pixel_shader=p, width=2))

star = [(0, 4), (10, 4), (2, 10), (5, 0), (8, 10)]
poly = vectorio.Polygon(pixel_shader=p, points=star)
print(poly.points, poly.contains(5, 5), poly.contains(10, 4), poly.contains(0, 0))
poly.points = [(0, 0), (4, 0), (0, 4)]
print(poly.points, poly.contains(1, 1), poly.contains(3, 3))
err(lambda: vectorio.Polygon(pixel_shader=p, points=[(0, 0), (1, 1)]))
err(lambda: vectorio.Polygon(pixel_shader=p, points=((0, 0), (1, 1), (2, 0))))
err(lambda: vectorio.Polygon(pixel_shader=p, points=[(0, 0), (1, 1), [2, 0]]))
err(lambda: vectorio.Polygon(pixel_shader=p, points=[(0, 0), (1, 1), (2,)]))
err(lambda: vectorio.Polygon(pixel_shader=p, points=[(0, 0), (1, 1), (2, 40000)]))
# A bad item leaves the polygon without points rather than half changed.
err(lambda: setattr(poly, "points", [(0, 0), (1, 1), (2, "x")]))
print(poly.points)

# One group at a time; the second parent is refused.
g1, g2 = displayio.Group(), displayio.Group()
g1.append(r)
err(lambda: g2.append(r))
g1.remove(r)
g2.append(r)
print(len(g1), len(g2))
