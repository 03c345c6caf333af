# Closures over loop variables and nonlocal state, inside and around
# generators: cells are shared per scope and read when called (late binding).

# One cell per scope: every lambda made in the loop sees the final value,
# unless a default argument snapshots it.
def late():
    fs = []
    for i in range(3):
        fs.append(lambda: i)
    return [f() for f in fs]
def early():
    return [f() for f in [lambda i=i: i for i in range(3)]]
print(late(), early())

# The comprehension variable has its own scope: the lambdas share its cell.
print([f() for f in [lambda: k for k in range(3)]])

# A generator hands out closures while the loop variable still changes.
def makers():
    for i in range(3):
        yield lambda: i
calls = []
for f in makers():
    calls.append(f())
print('called during iteration', calls)
print('called after', [f() for f in list(makers())])

# Generator expressions bind the outermost iterable at once, the rest late.
n = 2
ge = (x * n for x in range(3))
n = 10
print(list(ge))

# nonlocal written by a generator, read by its creator between steps.
def counter():
    count = 0
    def ticks(k):
        nonlocal count
        for _ in range(k):
            count += 1
            yield count
    return ticks, lambda: count
ticks, peek = counter()
t = ticks(3)
print(next(t), peek(), next(t), peek())
print(list(t), peek())

# A closure made inside a generator keeps working after the generator ends.
def with_state():
    total = 0
    def add(v):
        nonlocal total
        total += v
        return total
    yield add
    yield add
g = with_state()
a = next(g)
b = next(g)
print(a is b, a(5), b(6), list(g), a(1))

# Cells survive suspension: a local captured by an inner function is updated
# across yields.
def tracker():
    last = None
    def get():
        return last
    for v in 'abc':
        last = v
        yield get
print([f() for f in tracker()])

# Deeply nested nonlocal through three scopes, one of them a generator.
def outer():
    x = 0
    def mid():
        def inner():
            nonlocal x
            x += 1
            yield x
            x += 10
            yield x
        return inner()
    return mid, lambda: x
mid, read = outer()
print(list(mid()), read(), list(mid()), read())

# A variable bound after the inner function is defined; unbound reads raise.
def later():
    def get():
        return v
    try:
        get()
    except NameError as e:
        print('NameError', e)
    v = 'bound'
    return get()
print(later())
def deleted():
    v = 1
    def get():
        return v
    del v
    try:
        get()
    except NameError:
        print('NameError after del')
deleted()
