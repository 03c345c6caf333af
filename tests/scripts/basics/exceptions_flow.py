# try/except/else/finally in every combination, re-raise, nesting.
def f(kind):
    try:
        if kind == 1:
            raise ValueError("v")
        if kind == 2:
            raise KeyError("k")
        if kind == 3:
            return "returned"
        print("no exception")
    except ValueError as e:
        print("value error", e)
    except (KeyError, IndexError) as e:
        print("lookup error", repr(e.args[0]))
    else:
        print("else runs")
    finally:
        print("finally", kind)
    return "end"

for k in range(4):
    print(f(k))

def g():
    for i in range(3):
        try:
            if i == 1:
                continue
            if i == 2:
                break
            print("body", i)
        finally:
            print("cleanup", i)
    return "done"

print(g())

try:
    try:
        1 / 0
    except ZeroDivisionError:
        print("inner")
        raise
except ZeroDivisionError as e:
    print("outer", e)

def raiser():
    raise RuntimeError("deep")

def middle():
    try:
        raiser()
    finally:
        print("middle finally")

try:
    middle()
except RuntimeError as e:
    print("caught", e)

# The except target is unbound after the clause.
try:
    raise ValueError
except ValueError as err:
    pass
try:
    err
except NameError:
    print("err unbound")

# finally wins over return
def h():
    try:
        return 1
    finally:
        print("h finally")

print(h())

class CM:
    def __init__(self, name):
        self.name = name
    def __enter__(self):
        print("enter", self.name)
        return self
    def __exit__(self, t, v, tb):
        print("exit", self.name, t.__name__ if t else None)
        return self.name == "swallow"

with CM("a") as a, CM("b"):
    print("inside", a.name)

with CM("swallow"):
    raise ValueError("gone")
print("after swallow")

try:
    with CM("keep"):
        raise KeyError("x")
except KeyError:
    print("propagated")
