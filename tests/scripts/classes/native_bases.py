# Subclasses of native types: the instance carries the native object, built
# by super().__init__() or after __init__ returns; native methods and
# operators act on it.


class Stack(list):
    def push(self, x):
        self.append(x)
        return self

    def peek(self):
        return self[-1]


s = Stack([1, 2])
s.push(3).push(4)
print(s, len(s), s.peek(), s[0], s[1:3], sum(s), sorted(s, reverse=True), 3 in s, type(s).__name__)
print(isinstance(s, list), isinstance(s, Stack), s == [1, 2, 3, 4], [1, 2, 3, 4] == s, s + [5], [0] + s)
keep = s
s += [5]
print(s, s is keep, type(s).__name__)
print(s[::-1], [x * 2 for x in s])
s[0] = 10
del s[1]
print(s, s.pop(), s.index(3))


class Tagged(list):
    def __init__(self, tag, *items):
        super().__init__(items)
        self.tag = tag

    def append(self, x):
        super().append((self.tag, x))


t = Tagged("t", 1, 2)
t.append(3)
print(t, t.tag)


# Without super().__init__(), the native part is built from the class's
# arguments once __init__ returns; before that, native methods refuse.
class Lazy(list):
    def __init__(self, items):
        self.note = "noted"


lz = Lazy([7, 8])
print(lz, lz.note, len(lz))


class Early(list):
    def __init__(self):
        self.append(1)


try:
    Early()
except NotImplementedError as e:
    print("NotImplementedError:", e)


class Registry(dict):
    def register(self, name):
        self[name] = len(self)
        return self


r = Registry(a=0)
r.register("b").register("c")
print(sorted(r.items()), r["c"], "b" in r, r.get("z", -1), len(r), isinstance(r, dict))


class Name(str):
    def shout(self):
        return self.upper() + "!"


n = Name("hi")
print(n, n.shout(), n + "!", "<" + n, len(n), n == "hi", "hi" == n, n * 2, n[1], "i" in n, n.split("i"))


class Meters(int):
    def __repr__(self):
        return "%dm" % int(self)


m = Meters(5)
print(repr(m), m + 1, 1 + m, m * 2, 2 * m, -m, m == 5, 5 == m, m < 6, 4 < m, 6 <= m, m >= 5, hash(m) == hash(5))
print([0, 1, 2, 3, 4, 5, 6][m], divmod(m, 2), 2 ** Meters(3), sorted([Meters(3), 1, Meters(2)]))


class Pair(tuple):
    def swap(self):
        return Pair((self[1], self[0]))


pr = Pair((1, 2))
print(pr, pr.swap(), pr + (3,), (0,) + pr, pr == (1, 2), len(pr), hash(pr) == hash((1, 2)))
a, b = pr
print(a, b)


class Fraction(float):
    pass


print(Fraction(1.5) + 1, 2 * Fraction(0.25))
