# collections.namedtuple: new tuple types whose items also answer by name.
from collections import namedtuple

def show(f, *args):
    try:
        print('->', f(*args))
    except Exception as e:
        print(type(e).__name__ + ':', e.args)

P = namedtuple('P', 'x y')
p = P(1, y=2)
print(p, repr(p), str(p), p.x, p.y)
print(P(y=5, x=4), P(*'ab'), P(**{'y': 0, 'x': [1]}))

# Field names from a list, a tuple, or white space of any kind.
Q = namedtuple('Q', ['a', 'b', 'c'])
R = namedtuple('R', ('only',))
W = namedtuple('W', '  a\tb\n c ')
print(Q(1, 2, 3), R(None), W(1, 2, 3))
E = namedtuple('E', '')
print(E(), len(E()), E() == (), bool(E()))
show(E, 1)

# The constructor's count, unknown-keyword and duplicate checks.
show(P, 1)
show(P)
show(P, 1, 2, 3)
show(lambda: P(1, z=2))
show(lambda: P(1, x=2))
show(lambda: P(x=1, y=2, z=3))

# Attributes: fields read as items; nothing can be stored or deleted; other
# names go on to the tuple methods.
show(setattr, p, 'x', 3)
show(setattr, p, 'other', 3)
show(delattr, p, 'x')
show(getattr, p, 'nope')
q = Q(1, 2, 2)
print(q.count(2), q.index(2), hasattr(q, 'a'), hasattr(q, 'z'))

# Still a tuple: comparison, hashing, indexing, slicing, unpacking, concatenation.
print(p == (1, 2), (1, 2) == p, p != (1, 2), p == P(1, 2), p == Q(1, 2, 3), p < (1, 3), P(0, 9) < p)
print(hash(p) == hash((1, 2)), {p: 'found'}[(1, 2)], {(1, 2): 'found'}[p])
print(p[0], p[-1], p[0:1], q[1:], len(p), list(p), 2 in p, 3 in p)
x, y = p
print(x, y, p + (3,), p * 2, sorted([P(2, 1), P(1, 2)]))
show(lambda: p[2])
print(isinstance(p, tuple), isinstance(p, P), isinstance((1, 2), P), issubclass(P, tuple), type(p) is P)
print(P, P.__name__, tuple(p), list(reversed(p)))

# Types are independent of each other, even with one name.
P2 = namedtuple('P', 'x y')
print(P2(1, 2) == p, type(P2(1, 2)) is P)

# A Python class deriving from a namedtuple type.
class Point(namedtuple('Point', 'x y')):
    def norm2(self):
        return self.x * self.x + self.y * self.y
pt = Point(3, y=4)
print(pt.norm2(), pt.x, pt[1], pt == (3, 4), len(pt))

# Bad field specifications.
show(namedtuple, 'B', 5)
show(namedtuple, 'B', [1])
show(namedtuple, 5, 'a')

# Many records of one type.
Rec = namedtuple('Rec', 'id name score')
rows = [Rec(i, 'n' + str(i), i % 7) for i in range(1000)]
print(sum(r.score for r in rows), max(rows, key=lambda r: r.score).id, rows[-1])
