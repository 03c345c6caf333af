# Objects: instance attributes, method calls through a small hierarchy,
# super(), properties, class and static methods, operator overloading with
# reflected operands, special methods (__len__, __getitem__, __iter__,
# __eq__/__hash__, __call__) and isinstance checks.
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 9
for _round in range(REPEAT):
    class Vec:
        def __init__(self, x, y):
            self.x = x
            self.y = y

        def __add__(self, o):
            return Vec(self.x + o.x, self.y + o.y)

        def __mul__(self, k):
            return Vec(self.x * k, self.y * k)

        def __rmul__(self, k):
            return Vec(self.x * k, self.y * k)

        def __eq__(self, o):
            return self.x == o.x and self.y == o.y

        def __hash__(self):
            return self.x * 31 + self.y

        def dot(self, o):
            return self.x * o.x + self.y * o.y


    class Shape:
        count = 0

        def __init__(self, origin):
            self.origin = origin
            Shape.count += 1

        def area(self):
            return 0

        def describe(self):
            return self.area() + self.origin.x


    class Rect(Shape):
        def __init__(self, origin, w, h):
            super().__init__(origin)
            self._w = w
            self.h = h

        @property
        def w(self):
            return self._w

        @w.setter
        def w(self, v):
            self._w = v

        def area(self):
            return self.w * self.h


    class Square(Rect):
        def __init__(self, origin, s):
            super().__init__(origin, s, s)

        @classmethod
        def unit(cls):
            return cls(Vec(0, 0), 1)

        @staticmethod
        def sides():
            return 4


    class Ring:
        def __init__(self, items):
            self.items = items

        def __len__(self):
            return len(self.items)

        def __getitem__(self, i):
            return self.items[i % len(self.items)]

        def __iter__(self):
            return iter(self.items)

        def __call__(self, k):
            return self.items[k]


    total = 0
    acc = Vec(0, 0)
    for i in range(20000):
        v = Vec(i & 7, i & 3)
        acc = acc + v * 2
        acc = 3 * acc if i % 1000 == 0 else acc
        total += v.dot(acc) & 0xff
        r = Rect(v, i & 15, 3)
        r.w = r.w + 1
        s = Square(v, i & 7)
        total += r.describe() + s.describe() + Square.sides() + Square.unit().area()
        if isinstance(s, Rect) and not isinstance(r, Square):
            total += 1
    seen = set()
    for i in range(3000):
        seen.add(Vec(i % 50, i % 7))
    total += len(seen)
    ring = Ring(list(range(10)))
    for i in range(20000):
        total += ring[i] + ring(i % 10) + len(ring)
    for _ in range(200):
        for x in ring:
            total += x
print("checksum", total, Shape.count)
