# Classes as applications use them: a shape hierarchy with properties and
# validation, class and static methods, operator overloading, comparison
# and sorting of instances, containers with special methods, class
# attributes shared and shadowed, and super() through several levels.
class Shape:
    count = 0

    def __init__(self, name):
        self.name = name
        Shape.count += 1

    def area(self):
        raise NotImplementedError

    def describe(self):
        return '%s with area %d' % (self.name, self.area())

    def __lt__(self, other):
        return self.area() < other.area()

    def __gt__(self, other):
        # max() compares with >, which is not reflected to __lt__ here.
        return self.area() > other.area()

    def __eq__(self, other):
        return isinstance(other, Shape) and self.area() == other.area()

    def __repr__(self):
        return '%s(%s)' % (type(self).__name__, self.name)


class Rect(Shape):
    def __init__(self, w, h, name='rect'):
        super().__init__(name)
        self.w = w
        self.h = h

    @property
    def w(self):
        return self._w

    @w.setter
    def w(self, value):
        if value < 0:
            raise ValueError('negative width')
        self._w = value

    def area(self):
        return self.w * self.h

    @classmethod
    def square(cls, side):
        return cls(side, side, 'square')

    @staticmethod
    def unit():
        return Rect(1, 1, 'unit')


class Box(Rect):
    def __init__(self, w, h, d):
        super().__init__(w, h, 'box')
        self.d = d

    def area(self):
        return 2 * (super().area() + self.w * self.d + self.h * self.d)

    def describe(self):
        return super().describe() + ' and volume %d' % (self.w * self.h * self.d)


shapes = [Rect(3, 4), Rect.square(3), Box(1, 2, 3), Rect.unit(), Rect(2, 6)]
for s in shapes:
    print(s.describe())
print(sorted(shapes), Shape.count, Rect.count, shapes[0] == shapes[4], shapes[0] == 12, shapes[0] != shapes[1])
print(max(shapes), min(shapes), isinstance(shapes[2], Rect), issubclass(Box, Shape), type(shapes[1]).__name__)
try:
    shapes[0].w = -1
except ValueError as e:
    print('rejected:', e)
shapes[0].w = 5
print(shapes[0].area(), shapes[0].w, hasattr(shapes[0], '_w'), getattr(shapes[0], 'missing', 'none'))
try:
    Shape('abstract').area()
except NotImplementedError:
    print('abstract area')


class Vector:
    def __init__(self, *coords):
        self.coords = list(coords)

    def __add__(self, other):
        return Vector(*[a + b for a, b in zip(self.coords, other.coords)])

    def __sub__(self, other):
        return Vector(*[a - b for a, b in zip(self.coords, other.coords)])

    def __mul__(self, k):
        return Vector(*[a * k for a in self.coords])

    __rmul__ = __mul__

    def __neg__(self):
        return self * -1

    def __abs__(self):
        return sum(a * a for a in self.coords)

    def __len__(self):
        return len(self.coords)

    def __getitem__(self, i):
        return self.coords[i]

    def __setitem__(self, i, v):
        self.coords[i] = v

    def __contains__(self, v):
        return v in self.coords

    def __iter__(self):
        return iter(self.coords)

    def __bool__(self):
        return any(self.coords)

    def __eq__(self, other):
        return self.coords == other.coords

    def __hash__(self):
        return hash(tuple(self.coords))

    def __str__(self):
        return '<' + ', '.join(str(c) for c in self.coords) + '>'

    __repr__ = __str__


v, w = Vector(1, 2, 3), Vector(4, 5, 6)
print(v + w, w - v, v * 2, 3 * v, -v, abs(v), len(v), v[1], v[-1], 2 in v, 7 in v, list(v), bool(Vector(0, 0)))
v[0] = 10
print(v, v == Vector(10, 2, 3), v != w, {Vector(1): 'one'}[Vector(1)], sum(v), sorted(w, reverse=True))
acc = Vector(0, 0, 0)
for k in range(3):
    acc += Vector(k, k, k)
print(acc, [str(x) for x in [v, w]], '%s and %s' % (v, w))


class Registry:
    # Class attributes: shared until an instance assigns its own.
    items = []
    limit = 2

    def add(self, x):
        if len(self.items) >= self.limit:
            raise OverflowError('full')
        self.items.append(x)


a, b = Registry(), Registry()
a.add(1)
b.add(2)
try:
    a.add(3)
except OverflowError as e:
    print('full:', e, Registry.items)
b.items = ['own']
b.limit = 5
b.add(4)
print(a.items, b.items, Registry.limit, b.limit)
del b.limit
print(b.limit)
