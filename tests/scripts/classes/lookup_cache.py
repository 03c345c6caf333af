# Class-level lookups are remembered between uses: every way of changing a
# class afterwards must show at once, in the class, its subclasses and
# their instances.
import gc
from collections import OrderedDict


class Base:
    pass


class Mid(Base):
    pass


class Leaf(Mid):
    def __init__(self, v):
        self.v = v


a, b = Leaf(1), Leaf(1)
# No __eq__ anywhere: identity, asked again and again.
print([a == b for _ in range(3)], a in [b], a in [b, a])


# __eq__ added to a base after the comparisons above; then removed again.
def eq_by_v(self, other):
    return isinstance(other, Leaf) and self.v == other.v


Base.__eq__ = eq_by_v
print(a == b, a in [b], a != b)
Mid.__eq__ = lambda self, other: "Mid's"
print(a == b)
del Mid.__eq__
print(a == b)
del Base.__eq__
print(a == b, a != b, a in [b])

# Hashing by identity until the class says otherwise.
print(hash(a) == hash(a), len({a, b}))
Base.__hash__ = lambda self: 7
print(hash(a), hash(b), len({a, b}))
del Base.__hash__
print(hash(a) == hash(b))


# Truth and length, printing and calling, added late.
class Box:
    pass


x = Box()
print(bool(x), callable(x), str(x).startswith("<Box object at"))
Box.__len__ = lambda self: 0
Box.__str__ = lambda self: "a box"
Box.__call__ = lambda self, k: k * 2
print(bool(x), len(x), str(x), callable(x), x(21))
Box.__bool__ = lambda self: True
print(bool(x))
del Box.__len__, Box.__bool__, Box.__str__
print(bool(x), str(x).startswith("<Box object at"))


# Methods replaced, shadowed and deleted along the hierarchy.
class P:
    def m(self):
        return "P.m"


class Q(P):
    pass


q = Q()
print(q.m(), q.m(), Q.m(q))
P.m = lambda self: "P.m v2"
print(q.m())
Q.m = lambda self: "Q.m"
print(q.m(), P().m())
setattr(Q, "m", lambda self: "Q.m v2")
print(q.m())
delattr(Q, "m")
print(q.m())
del P.m
try:
    q.m()
except AttributeError as e:
    print("AttributeError:", e)
P.m = lambda self: "P.m again"
print(q.m())
# An instance attribute shadows the class's method, and deleting it uncovers it.
q.m = lambda: "instance m"
print(q.m())
del q.m
print(q.m())

# __getattr__ added late is consulted for names not found.
try:
    q.missing
except AttributeError:
    print("no missing")
P.__getattr__ = lambda self, name: "got " + name
print(q.missing, q.m())
del P.__getattr__
print(hasattr(q, "missing"))


# A class with accessor hooks (a property) gets __setattr__ after stores.
class Hooked:
    @property
    def p(self):
        return "prop"


h = Hooked()
h.a = 1
h.a = 2
print(h.a, h.p)
Hooked.__setattr__ = lambda self, name, value: print("setattr", name, value)
h.a = 3
print(h.a)
del Hooked.__setattr__
h.a = 4
print(h.a)
h.b = 5
del h.b
h.b = 6
Hooked.__delattr__ = lambda self, name: print("delattr", name)
del h.b
print(h.b)
del Hooked.__delattr__
del h.b
print(hasattr(h, "b"))

# A class made by type() keeps the dictionary it was given: changes to that
# dictionary are changes to the class.
ns = {"f": lambda self: "f1"}
T = type("T", (), ns)
t = T()
print(t.f(), hasattr(t, "g"))
ns["g"] = lambda self: "g1"
ns["f"] = lambda self: "f2"
print(t.f(), t.g())
ns.pop("g")
print(hasattr(t, "g"))
ns.update({"g": lambda self: "g2"})
ns.setdefault("h", 5)
print(t.g(), t.h)
ns.clear()
print(hasattr(t, "f"), hasattr(T, "h"))
ns["f"] = lambda self: "f3"
print(t.f())

# An ordered dictionary as the class dictionary: entries move.
od = OrderedDict([("a", 1), ("b", 2), ("c", 3)])
O = type("O", (), od)
print(O.a, O.b, O.c)
del od["a"]
print(hasattr(O, "a"), O.b, O.c)
od.move_to_end("b")
print(O.b, O.c)
od["a"] = 10
print(O.a, O.b, O.c)


# The class body's own namespace, kept through locals().
class L:
    ns = locals()

    def m(self):
        return "L.m"


print(L().m(), hasattr(L, "late"))
L.ns["late"] = "late"
L.ns["m"] = lambda self: "L.m v2"
print(L.late, L().m())

# The module's globals as a class dictionary: new globals are class members.
G = type("G", (), globals())
print(hasattr(G, "brand_new"))
brand_new = "fresh"
print(G.brand_new)
del brand_new
print(hasattr(G, "brand_new"))

# A key that is not an interned string and claims to equal one: the lookup
# must ask it every time.
asked = []


class Sly:
    def __hash__(self):
        return hash("sly")

    def __eq__(self, other):
        asked.append(other)
        return other == "sly"


W = type("W", (), {Sly(): "found", "plain": 1})
print(W.sly, W.sly, W.plain, len(asked) >= 2)


# Classes made and dropped in a loop may reuse one another's memory; each
# must answer for itself.
def make(i):
    class K:
        x = i

        if i % 2:
            def __eq__(self, other):
                return True
    return K


answers = []
for i in range(40):
    K = make(i)
    k1, k2 = K(), K()
    answers.append((K.x == i, k1.x == i, k1 == k2))
    del K, k1, k2
    if i % 8 == 0:
        gc.collect()
print(all(a and b for a, b, _ in answers), [c for _, _, c in answers[:6]])
print(all(c == (i % 2 == 1) for i, (_, _, c) in enumerate(answers)))

# Many classes and names at once: more than the remembered lookups hold.
classes = []
for i in range(30):
    attrs = {}
    for j in range(12):
        attrs["a%d" % j] = i * 100 + j
    classes.append(type("C%d" % i, (Base,), attrs))
ok = True
for _ in range(3):
    for i, C in enumerate(classes):
        for j in range(12):
            if getattr(C(), "a%d" % j) != i * 100 + j:
                ok = False
Base.a5 = "base"
for C in classes:
    del C.a5
print(ok, all(C().a5 == "base" for C in classes))


# A class body inside a function closes over the function's variables, and
# the body is called with no arguments at all; so is a closure over many.
def outer(a, b, c, d, e, f):
    class Inner:
        total = a + b + c + d + e + f
    return Inner.total


print(outer(1, 2, 3, 4, 5, 6))


# Instance attributes stored every way there is are found by later loads,
# on the instance that has them and on no other.
class Bag:
    def method(self):
        return "method"


b1, b2 = Bag(), Bag()
print(b1.method(), hasattr(b2, "dyn0"))
for i in range(70):
    setattr(b1, "dyn%d" % i, i)
object.__setattr__(b2, "method", lambda: "own method")
print(b1.dyn0, b1.dyn69, sum(getattr(b1, "dyn%d" % i) for i in range(70)), hasattr(b2, "dyn0"))
print(b2.method(), b1.method(), Bag().method())
object.__delattr__(b2, "method")
print(b2.method(), sorted(b2.__dict__))


class SubBag(Bag):
    pass


s = SubBag()
s.only_here = 1
print(s.only_here, hasattr(b1, "only_here"), hasattr(Bag(), "only_here"))
