# Exceptions raised in Python code that native code called (a key function
# in sort, __eq__ in list.index, __hash__ in a dict, ...) reach the Python
# caller unchanged, and the native code leaves its objects usable.


class Boom(Exception):
    pass


def key(x):
    if x == 3:
        raise Boom("key", x)
    return -x


class Eq:
    def __init__(self, v):
        self.v = v

    def __eq__(self, other):
        if other == "bad":
            raise Boom("eq")
        return False

    def __hash__(self):
        if self.v == "unhashable":
            raise Boom("hash")
        return 1


class BadIter:
    def __iter__(self):
        return self

    def __next__(self):
        raise Boom("next")


class BadLen:
    def __len__(self):
        raise Boom("len")


class BadStr:
    def __repr__(self):
        raise Boom("repr")


class BadAttr:
    def __getattr__(self, name):
        raise Boom("getattr " + name)

    @property
    def prop(self):
        raise Boom("property")


data = [5, 3, 1]
cases = [
    ("sorted", lambda: sorted(data, key=key)),
    ("list.sort", lambda: data.sort(key=key)),
    ("min", lambda: min(data, key=key)),
    ("max", lambda: max([1, 3], key=key)),
    ("list.index", lambda: [Eq(1), Eq(2)].index("bad")),
    ("in list", lambda: "bad" in [Eq(1)]),
    ("list.count", lambda: [Eq(1)].count("bad")),
    ("dict store", lambda: {Eq("unhashable"): 1}),
    ("dict lookup", lambda: {1: 2}.get(Eq("unhashable"))),
    ("set add", lambda: set([Eq("unhashable")])),
    ("list()", lambda: list(BadIter())),
    ("tuple()", lambda: tuple(BadIter())),
    ("sum", lambda: sum(BadIter())),
    ("unpack", lambda: [a for a, b in [BadIter()]]),
    ("star args", lambda: print(*BadIter())),
    ("len", lambda: len(BadLen())),
    ("bool", lambda: bool(BadLen())),
    ("repr of list", lambda: repr([1, BadStr()])),
    ("print", lambda: print(BadStr())),
    ("getattr", lambda: getattr(BadAttr(), "missing")),
    ("hasattr", lambda: hasattr(BadAttr(), "missing")),
    ("property", lambda: BadAttr().prop),
]
for name, run in cases:
    try:
        run()
        print(name, "no exception")
    except Boom as e:
        print(name, "->", e.args)
# The list the failed sort worked on still holds its items.
print(sorted(data))


# An exception passing through several Python and native frames keeps its
# identity and collects no stray state.
def level3():
    raise Boom("deep")


def level2(x):
    return level3()


def level1():
    return sorted([1, 2], key=level2)


err = None
try:
    level1()
except Boom as e:
    err = e
try:
    raise err
except Boom as e:
    print(e is err, e.args)


# Exceptions inside generators driven by native consumers.
def gen():
    yield 1
    raise Boom("in generator")


try:
    list(gen())
except Boom as e:
    print("generator ->", e.args)
try:
    sum(x for x in [1, 0] if 1 // x)
except ZeroDivisionError as e:
    print("genexpr ->", e)
