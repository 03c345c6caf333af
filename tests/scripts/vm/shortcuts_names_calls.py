# The interpreter loop's short cuts for names, attributes, calls, iteration,
# unpacking and slices, each driven through the short cut and the general
# path: module names found by the position cache and not, globals rebound,
# added and deleted under a running function, instance attributes and every
# kind of class attribute, calls of Python functions and of everything else,
# loops over stack and heap iterators, slices built on the stack and not.
import sys

# ---- Names ----------------------------------------------------------------------
counter = 0
for i in range(3):
    counter = counter + i     # rebound in place
print(counter, len('abc'))   # a builtin through the module namespace
len = lambda x: 'shadowed'
print(len('abc'))
del len
print(len('abc'))
try:
    print(undefined_name)
except NameError:
    print('NameError module')


def reads():
    return counter, len([1])


print(reads())
counter = 'rebound'
print(reads())
del counter
try:
    reads()
except NameError:
    print('NameError global')
counter = 5
print(reads())


def writes(n):
    global late, counter
    counter += n
    late = counter * 2       # a new global from inside a function
    return late


print(writes(1), writes(2), late, counter)


class Body:
    # A class body: its names are not the module's.
    counter = 'class'
    seen = counter
    total = late + 1
    del counter


print(Body.seen, Body.total, hasattr(Body, 'counter'), counter)
ns = {'x': 1}
exec('x = x + 1\ny = len("ab")', ns)
loc = {}
exec('z = x * 10', ns, loc)
print(ns['x'], ns['y'], loc, 'z' in ns)


def deleter():
    v = 1
    del v
    try:
        return v
    except NameError:
        return 'unbound local'


def cell_deleter():
    v = 1

    def get():
        return v
    del v
    try:
        return get()
    except NameError:
        return 'unbound cell'


print(deleter(), cell_deleter())


# ---- Attributes -------------------------------------------------------------------
class Base:
    kind = 'base'

    def hello(self):
        return 'hello from ' + self.name


class Thing(Base):
    count = 0

    def __init__(self, name):
        self.name = name
        self._size = 1

    @property
    def size(self):
        return self._size

    @size.setter
    def size(self, v):
        self._size = v * 10

    @size.deleter
    def size(self):
        self._size = 0

    @staticmethod
    def static(x):
        return ('static', x)

    @classmethod
    def klass(cls, x):
        return (cls.__name__, x)

    def __getattr__(self, name):
        return 'missing ' + name


t = Thing('t')
t.extra = 'own'
print(t.name, t.extra, t.kind, t.count, t.size, t.nothing, t.hello(), t.static(1), t.klass(2))
t.size = 4
print(t.size, t._size)
del t.size
print(t.size)
t.kind = 'shadow'
print(t.kind, Thing.kind)
del t.kind
print(t.kind)
try:
    del t.never
except AttributeError:
    print('AttributeError on delete')
t.count += 1
print(t.count, Thing.count)
Thing.count = 10
print(Thing('u').count, t.count)
t.fn = lambda: 'plain function in the instance'
print(t.fn())
print([1, 2].index(2), 'ab'.upper(), (1).__class__.__name__, sys.maxsize > 0, Thing.__name__, t.__class__ is Thing)


class Callable:
    def __call__(self, *a, **k):
        return ('called', a, sorted(k))


class Slotless:
    pass


s = Slotless()
s.a = 1
s.b = 2
s.a += 5
del s.b
print(s.a, hasattr(s, 'b'), getattr(s, 'b', 'default'))


# ---- Calls --------------------------------------------------------------------------
def plain(a, b=2, *args, c=3, **kw):
    return (a, b, args, c, sorted(kw.items()))


def make_adder(n):
    def add(x):
        return x + n
    return add


def gen(n):
    yield from range(n)


callables = [plain, make_adder(10), Callable(), Thing.static, t.hello, Thing, len, print.__class__, gen]
for c in callables[:2]:
    print(c(1), c(1, 2) if c is plain else '-', c(*[1]), c(**{'a': 1}) if c is plain else c(x=1))
print(callables[2](1, 2, k=3), Thing.static(5), Thing.klass(6), t.klass(7), Thing('v').hello(), list(gen(3)))
print(plain(1, 2, 3, 4, c=5, d=6), plain(*(1, 2, 3)), plain(1, *[2, 3], **{'c': 4}))
m = t.hello
print(m(), Base.hello(t), getattr(t, 'hello')())
for bad in ('plain()', 'plain(1, 2, c=3, c=4)', 'plain(1, a=2)', 'Thing()', 'make_adder(1)(1, 2)', '(5)()'):
    try:
        eval(bad)
    except (TypeError, SyntaxError) as e:
        print(type(e).__name__)


# ---- Iteration ------------------------------------------------------------------------
class Countdown:
    def __init__(self, n):
        self.n = n

    def __iter__(self):
        return self

    def __next__(self):
        if self.n <= 0:
            raise StopIteration
        self.n -= 1
        return self.n


class Indexed:
    def __getitem__(self, i):
        if i >= 3:
            raise IndexError
        return i * i


def loop(it):
    out = []
    for x in it:
        out.append(x)
    return out


print(loop([1, 2]), loop((3,)), loop(range(2, 8, 3)), loop('hé'), loop(b'ab'), loop({'k': 1, 'j': 2}),
      sorted(loop({3, 1})), loop(gen(3)), loop(Countdown(3)), loop(Indexed()), loop(iter([7])), loop(bytearray(b'x')),
      loop(enumerate('ab')), loop(zip('ab', 'cd')), loop(reversed([1, 2])), loop({}.items()))

grow = [1, 2, 3]
for x in grow:
    if x < 3:
        grow.append(x + 10)
print(grow)
shrink = [1, 2, 3, 4]
for x in shrink:
    shrink.remove(x)
print(shrink)
trail = []
for i in range(3):
    for j in range(3):
        try:
            if j == 1:
                continue
            if i == 2:
                break
            trail.append((i, j))
        finally:
            trail.append('f')
print(trail)


def early(it):
    for x in it:
        for y in it:
            return (x, y)


print(early([1, 2, 3]), early(range(5)), early(Countdown(4)))

# ---- Unpacking -------------------------------------------------------------------------
a, b = 1, 2
a, b = b, a
(c, d), e = [3, 4], 5
f, *g = 'xyz'
*h, i = range(4)
(j,), k = {'p': 1}, 'q'
l, m2 = gen(2)
print(a, b, c, d, e, f, g, h, i, j, k, l, m2)
for bad in ('x, y = 1, 2, 3', 'x, y = [1]', 'x, y = 5', 'x, *y, z = [1]', 'x, y = gen(3)'):
    try:
        exec(bad)
    except (ValueError, TypeError) as exc:
        print(type(exc).__name__)

# ---- Comprehensions ----------------------------------------------------------------------
print([x * y for x in range(3) for y in range(x)], {x: x * x for x in range(3)}, sorted({x % 3 for x in range(10)}),
      [[y for y in range(x)] for x in range(3)], list(x for x in 'ab'), {k: [v for v in range(k)] for k in range(3)})

# ---- Slices on the stack and on the heap -------------------------------------------------
ba = bytearray(b'abcdef')
s = 'abcdef'
by = b'abcdef'
r = range(10)
lst = list(range(6))
tu = tuple(range(6))
print(ba[1:3], s[1:3], by[1:3], r[2:5], lst[1:3], tu[1:3], s[::1], s[-2:], by[:-4], r[::-2], lst[::2], tu[-2:])
ba[1:3] = b'XYZ'
lst[1:3] = [9]
print(ba, lst)
del ba[0:2]
del lst[0:1]
print(ba, lst)
ba[:] = bytearray(b'q')
lst[:] = ()
print(ba, lst)
for bad in ("s[1:2] = 'x'", "by[0:1] = b'x'", "tu[0:1] = (1,)", "del s[0:1]", "del tu[0:1]"):
    try:
        exec(bad)
        print('ok', bad)
    except (TypeError, NotImplementedError):
        print('refused', bad)
