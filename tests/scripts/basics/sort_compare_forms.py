# Sorting compares the common keys (small integers, exact texts, exact
# tuples of those) in place and everything else through `<`: each form, the
# two mixed, and the cases that must fall back (floats, big integers,
# subclasses with their own order, nested tuples, bools) give CPython's order.
class Rev(str):
    def __lt__(self, other):
        return str(other) < str(self)


class Tup(tuple):
    def __lt__(self, other):
        return tuple(other) < tuple(self)


texts = ["pear", "peach", "pea", "", "Zebra", "éclair", "ecl", "a" * 40, "pea" + "r" * 30, "b"]
# Text records (not interned) alongside interned words of the same bytes.
records = ["".join(list(t)) + "" for t in texts]
ints = [5, -3, 1 << 28, -(1 << 28), 0, 7, 7, -1]
cases = [
    ("ints", ints),
    ("texts", texts + records),
    ("tuples", [(1, "b"), (1, "a"), (0, "z"), (1,), (), (1, "a", 0), (-2, "q"), (1, "a")]),
    ("text tuples", [("pea", 3), ("pear", 1), ("pea", 2), ("pe",), (records[2], 1), ("éclair", 0)]),
    ("floats", [2.5, -1.0, 3, 0.5, 2]),
    ("big ints", [1 << 70, 5, -(1 << 65), 1 << 40, 0]),
    ("float in tuple", [(1, 2.5), (1, 2), (0, 9.0), (1, -1)]),
    ("nested", [((1, 2), "a"), ((1, 1), "b"), ((0, 5), "c"), ((1, 2), "")]),
    ("bools", [(True, 1), (False, 2), (1, 0), (0, 5)]),
    ("subclass texts", [Rev("b"), Rev("a"), Rev("c")]),
    ("subclass tuples", [Tup((1,)), Tup((3,)), Tup((2,))]),
]
for name, items in cases:
    for rev in (False, True):
        print(name, rev, sorted(items, reverse=rev))
# With a key function, called at every comparison.
print(sorted(range(-6, 7), key=lambda v: (v % 3, -v)))
print(sorted(texts, key=lambda t: (len(t), t)))
print(sorted(texts, key=lambda t: (len(t), t), reverse=True))
# Mixed kinds are still an error.
for bad in ([(1, "a"), ("a", 1)], [1, "a"], [(1,), 1]):
    try:
        sorted(bad)
    except TypeError:
        print("TypeError")
