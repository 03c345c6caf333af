# Context managers: __enter__'s result bound by as, __exit__ called with the
# exception (or three Nones) on every way out, a true result swallowing it.


class CM:
    def __init__(self, name, swallow=False):
        self.name, self.swallow = name, swallow

    def __enter__(self):
        print("enter", self.name)
        return self.name.upper()

    def __exit__(self, typ, value, tb):
        print("exit", self.name, typ.__name__ if typ else None, value, type(tb).__name__)
        return self.swallow


with CM("a") as x:
    print("body", x)

with CM("swallow", True):
    raise ValueError("hidden")
print("after swallow")

try:
    with CM("pass"):
        raise KeyError("k")
except KeyError as e:
    print("caught", repr(e))

with CM("outer", True), CM("inner"):
    raise TypeError("both see it")
print("after nested")


def early(kind):
    for i in range(3):
        with CM("loop%d" % i):
            if kind == "return":
                return "returned"
            if kind == "break":
                break
            if kind == "continue":
                continue
            print("not reached", i)
    return "end"


print(early("return"))
print(early("break"))
print(early("continue"))


# __exit__ raising replaces the exception; __enter__ raising skips the body.
class ExitRaises:
    def __enter__(self):
        return self

    def __exit__(self, *a):
        raise RuntimeError("from exit")


try:
    with ExitRaises():
        raise ValueError("original")
except RuntimeError as e:
    print("RuntimeError:", e, "context:", repr(e.__context__))


class EnterRaises:
    def __enter__(self):
        raise OSError(5)

    def __exit__(self, *a):
        print("exit not called")


try:
    with EnterRaises():
        print("body not run")
except OSError as e:
    print("OSError:", e.errno)

try:
    with 5:
        pass
except AttributeError as e:
    print("AttributeError:", e)
