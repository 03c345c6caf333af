# Argument binding: defaults, keywords, *args, **kwargs, keyword-only, star calls.
def f(a, b=2, *args, c, d=4, **kw):
    return (a, b, args, c, d, sorted(kw.items()))

print(f(1, c=3))
print(f(1, 5, 6, 7, c=3, e=9, d=0))
print(f(*[1, 2, 3], **{"c": 8, "z": 1}))

def g(*args, **kwargs):
    return len(args), sorted(kwargs)

print(g())
print(g(1, 2, x=3))
print(g(*range(5), *"ab", **{"p": 1}, q=2))

def h(x, y):
    return x - y

print(h(y=1, x=10), h(10, y=1))

def gen():
    yield 1
    yield 2
    yield 3

print(h(*gen()[0:0] if False else [7, 2]))
print(g(*gen()))

# Functions are objects.
ops = [h, lambda a, b: a * b, max]
print([op(6, 3) for op in ops])

def outer(n):
    def inner(m=n * 2):
        return m
    return inner

print(outer(3)(), outer(3)(1))

# Recursion.
def fact(n):
    return 1 if n < 2 else n * fact(n - 1)

print(fact(10))

def fib(n):
    a, b = 0, 1
    for _ in range(n):
        a, b = b, a + b
    return a

print([fib(i) for i in range(15)])
