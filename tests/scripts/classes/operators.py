# Special methods behind operators and protocols: reflected and in-place
# fallbacks, NotImplemented, unary operators, truth, length, membership,
# iteration, subscripts, calls, printing, equality and hashing.


class V:
    def __init__(self, x):
        self.x = x

    def __repr__(self):
        return "V(%r)" % self.x

    def __add__(self, o):
        return V(self.x + (o.x if isinstance(o, V) else o))

    def __radd__(self, o):
        return V(o * 100 + self.x)

    def __mul__(self, o):
        if not isinstance(o, int):
            return NotImplemented
        return V(self.x * o)

    def __rmul__(self, o):
        return "rmul(%r)" % o

    def __iadd__(self, o):
        self.x += o
        return self

    def __sub__(self, o):
        return V(self.x - o)

    def __truediv__(self, o):
        return "div"

    def __rtruediv__(self, o):
        return "rdiv"

    def __floordiv__(self, o):
        return "floordiv"

    def __mod__(self, o):
        return "mod"

    def __pow__(self, o):
        return "pow"

    def __and__(self, o):
        return "and"

    def __or__(self, o):
        return "or"

    def __xor__(self, o):
        return "xor"

    def __lshift__(self, o):
        return "lshift"

    def __rshift__(self, o):
        return "rshift"

    def __neg__(self):
        return V(-self.x)

    def __pos__(self):
        return "pos"

    def __invert__(self):
        return "invert"

    def __abs__(self):
        return "abs"

    def __lt__(self, o):
        return self.x < o.x

    def __le__(self, o):
        return self.x <= o.x

    def __ge__(self, o):
        return "ge"


a, b = V(1), V(2)
print(a + b, a + 5, 5 + a, a * 3, "s" * a, 2.5 * a)
print(a / 2, 2 / a, a // 2, a % 2, a ** 2, a & 1, a | 1, a ^ 1, a << 1, a >> 1)
print(-a, +a, ~a, abs(a), a < b, b <= a, a >= b)
# No __isub__: -= falls back to __sub__ and rebinds; += keeps the object.
keep = a
a -= 1
print(a, keep, a is keep)
a = keep
a += 10
print(a, a is keep)
# Comparisons are not reflected.
for f in [lambda: V(1) > V(2), lambda: V(1) * 1.5, lambda: 1 - V(1), lambda: V(1) @ V(2)]:
    try:
        f()
    except TypeError as e:
        print("TypeError:", e)


# Truth and length.
class Sized:
    def __init__(self, n):
        self.n = n

    def __len__(self):
        return self.n


class Truthy(Sized):
    def __bool__(self):
        return self.n > 5


print(bool(Sized(0)), bool(Sized(3)), len(Sized(4)), bool(Truthy(3)), bool(Truthy(9)), not Truthy(9))
print(bool(V(0)))


# Membership: __contains__, else iteration.
class Evens:
    def __contains__(self, i):
        return i % 2 == 0


class Upto:
    def __init__(self, n):
        self.n = n

    def __iter__(self):
        return UptoIter(self.n)


class UptoIter:
    def __init__(self, n):
        self.i, self.n = 0, n

    def __iter__(self):
        return self

    def __next__(self):
        if self.i >= self.n:
            raise StopIteration
        self.i += 1
        return self.i


print(4 in Evens(), 3 in Evens(), 3 not in Evens(), 2 in Upto(3), 7 in Upto(3))
print(list(Upto(4)), [x * x for x in Upto(3)], sum(Upto(4)), sorted(Upto(3), reverse=True))
it = iter(Upto(2))
print(next(it), next(it))
try:
    next(it)
except StopIteration:
    print("stopped")


# Subscripts, and iteration through __getitem__ alone.
class Grid:
    def __init__(self):
        self.cells = {}

    def __getitem__(self, key):
        if key == 3:
            raise IndexError
        return self.cells.get(key, key)

    def __setitem__(self, key, value):
        self.cells[key] = value

    def __delitem__(self, key):
        print("del", key)
        del self.cells[key]


g = Grid()
g[1] = "one"
g[0, 1] = "tuple key"
print(g[1], g[0, 1], g[7])
del g[1]
print(g[1], list(g))


# Calls.
class Adder:
    def __init__(self, base):
        self.base = base

    def __call__(self, *args, **kw):
        return self.base + sum(args) + sum(kw.values())


add = Adder(10)
print(add(), add(1, 2), add(x=5), callable(add), callable(g))
try:
    g(1)
except TypeError as e:
    print(e)


# Printing: str falls back to __repr__; repr does not use __str__.
class OnlyStr:
    def __str__(self):
        return "str form"


class OnlyRepr:
    def __repr__(self):
        return "repr form"


print(str(OnlyStr()), repr(OnlyRepr()), str(OnlyRepr()), [OnlyRepr()], "%s %r" % (OnlyStr(), OnlyRepr()))
print(repr(OnlyStr()).startswith("<OnlyStr object at "))


# Equality and hashing: identity by default, unhashable with __eq__ alone,
# both together make a usable key.
class Plain:
    pass


class EqOnly:
    def __eq__(self, o):
        return True


class Key:
    def __init__(self, k):
        self.k = k

    def __eq__(self, o):
        return isinstance(o, Key) and self.k == o.k

    def __hash__(self):
        return hash(self.k)


p = Plain()
print(p == p, p == Plain(), p != Plain(), hash(p) == hash(p), {p: 1}[p])
print(EqOnly() == 5, EqOnly() != 5)
try:
    hash(EqOnly())
except TypeError as e:
    print(e)
d = {Key("a"): 1, Key("b"): 2}
print(d[Key("b")], Key("a") in d, Key("c") in d, len({Key(1), Key(1), Key(2)}))
print([Key(1), Key(2)].index(Key(2)), [Key(1)].count(Key(1)), Key(1) in [Key(0), Key(1)])


# Bound methods: equal when function and self are the same.
class M:
    def f(self):
        return self


m = M()
print(m.f == m.f, m.f == M().f, hash(m.f) == hash(m.f), m.f() is m, M.f(m) is m)
