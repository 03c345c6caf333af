# Recursion through native code (printing, comparing, resuming generators)
# stops at the machine stack's limit with "maximum recursion depth exceeded",
# at whatever depth the processor's frames reach it, and the program goes on
# as before; one nobody catches ends the program.
def nest(n):
    x = []
    for i in range(n):
        x = [x]
    return x


def chain(n):
    if n == 0:
        yield "bottom"
    else:
        yield from chain(n - 1)


deep = nest(5000)
attempts = (
    ("repr", lambda: repr(deep)),
    ("str", lambda: str(deep)),
    ("format", lambda: "%s" % (deep,)),
    ("eq", lambda: deep == nest(5000)),
    ("dict", lambda: repr(eval("{1: " * 3000 + "1" + "}" * 3000))),
    ("yield from", lambda: next(chain(5000))),
)
for what, f in attempts:
    try:
        f()
        print(what, "no error")
    except RuntimeError as e:
        print(what, "RuntimeError:", e)
    except MemoryError as e:
        print(what, "MemoryError")
# Shallow work is untouched by the limit.
print(repr(nest(3)), next(chain(20)), nest(40) == nest(40))
print(len(repr(nest(200))))
repr(deep)
print("not reached")
