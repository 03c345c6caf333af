# Global and built-in names looked up over and over: every way of changing
# the module's globals afterwards shows at once in the functions reading them.

def size(x):
    return len(x)

def read_g():
    return g

# A built-in shadowed by a global, and uncovered by deleting it again.
print([size("abc") for _ in range(3)])
def len(x):
    return -1
print([size("abc") for _ in range(3)])
del len
print([size("abc") for _ in range(3)])

# A global made, rebound, deleted and remade, each seen by the next call.
try:
    read_g()
except NameError as e:
    print("NameError", e)
g = 1
print(read_g(), read_g())
g = 2
print(read_g())
del g
try:
    read_g()
except NameError as e:
    print("NameError", e)

# Changes through the globals dictionary itself.
globals()["g"] = 3
print(read_g())
globals().pop("g")
try:
    read_g()
except NameError:
    print("gone")
globals().update({"g": 4, "len": lambda x: 99})
print(read_g(), size("ab"))
globals().pop("len")
print(size("ab"))
globals().setdefault("g", 5)
print(read_g())

# Many names at once, read in a loop while new globals keep arriving.
total = 0
for i in range(60):
    globals()["n%d" % i] = i
    total += read_g() + size("xyz")
print(total)

# exec with namespaces of its own: each answers for itself, even when one is
# dropped and a new one takes its place.
code = "def f():\n    return v\n"
outs = []
for i in range(20):
    ns = {"v": i}
    exec(code, ns)
    outs.append(ns["f"]())
    ns["v"] = -i
    outs.append(ns["f"]())
print(outs)
ns = {}
exec("def h():\n    return abs(-2)\n", ns)
print(ns["h"]())
ns["abs"] = lambda x: "mine"
print(ns["h"]())
del ns["abs"]
print(ns["h"]())

# A name bound with global inside a function, then read elsewhere.
def bind():
    global late
    late = "bound"
def read_late():
    return late
try:
    read_late()
except NameError:
    print("not yet")
bind()
print(read_late())

# A name added to the built-ins after a lookup found it missing.
import builtins
def read_extra():
    return extra
try:
    read_extra()
except NameError:
    print("no extra")
builtins.extra = 5
print(read_extra())
extra = 6
print(read_extra())
del extra
print(read_extra())
