# A small ray tracer: spheres and a plane, a point light with shadows and
# one reflection, a vector class with operator methods; the picture's mean
# brightness and how many pixels hit something.
try:
    N = int(input())  # the picture is N by N pixels
except EOFError:
    N = 480


class Vec:
    def __init__(self, x, y, z):
        self.x = x
        self.y = y
        self.z = z

    def __add__(self, o):
        return Vec(self.x + o.x, self.y + o.y, self.z + o.z)

    def __sub__(self, o):
        return Vec(self.x - o.x, self.y - o.y, self.z - o.z)

    def scale(self, k):
        return Vec(self.x * k, self.y * k, self.z * k)

    def dot(self, o):
        return self.x * o.x + self.y * o.y + self.z * o.z

    def norm(self):
        return self.scale(1.0 / self.dot(self) ** 0.5)


class Sphere:
    def __init__(self, centre, radius, shade, mirror):
        self.centre = centre
        self.r2 = radius * radius
        self.shade = shade
        self.mirror = mirror

    def hit(self, origin, d):
        oc = origin - self.centre
        b = oc.dot(d)
        c = oc.dot(oc) - self.r2
        disc = b * b - c
        if disc < 0:
            return None
        t = -b - disc ** 0.5
        return t if t > 1e-3 else None

    def normal(self, p):
        return (p - self.centre).norm()


class Plane:
    def __init__(self, height, shade):
        self.height = height
        self.shade = shade
        self.mirror = 0.0

    def hit(self, origin, d):
        if d.y >= -1e-6:
            return None
        t = (self.height - origin.y) / d.y
        return t if t > 1e-3 else None

    def normal(self, p):
        return Vec(0.0, 1.0, 0.0)


scene = [Sphere(Vec(0.0, 0.0, 4.0), 1.0, 0.9, 0.3),
         Sphere(Vec(1.6, -0.4, 3.2), 0.6, 0.7, 0.0),
         Sphere(Vec(-1.5, -0.3, 3.0), 0.7, 0.8, 0.5),
         Plane(-1.0, 0.6)]
light = Vec(-3.0, 4.0, -1.0)


def nearest(origin, d):
    best = None
    best_t = 1e9
    for obj in scene:
        t = obj.hit(origin, d)
        if t is not None and t < best_t:
            best = obj
            best_t = t
    return best, best_t


def trace(origin, d, depth):
    obj, t = nearest(origin, d)
    if obj is None:
        return 0.1, 0
    p = origin + d.scale(t)
    n = obj.normal(p)
    to_light = (light - p).norm()
    lit = n.dot(to_light)
    if lit < 0:
        lit = 0.0
    elif nearest(p, to_light)[0] is not None:
        lit *= 0.2
    value = obj.shade * (0.15 + 0.85 * lit)
    if obj.mirror > 0 and depth < 2:
        r = d - n.scale(2 * d.dot(n))
        value = value * (1 - obj.mirror) + trace(p, r, depth + 1)[0] * obj.mirror
    return value, 1


eye = Vec(0.0, 0.0, 0.0)
total = 0.0
hits = 0
for j in range(N):
    for i in range(N):
        d = Vec((i - N / 2) / N, (N / 2 - j) / N, 1.0).norm()
        v, h = trace(eye, d, 0)
        total += v
        hits += h
print("checksum %.2f %d" % (total / (N * N), hits))
