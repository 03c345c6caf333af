# Closures and decorators: counters with nonlocal, memoisation, decorators
# with and without arguments, closures created in loops (late binding and
# the default-argument fix), functions as values, and nested scopes three
# deep.
def make_counter(start=0, step=1):
    count = start

    def counter():
        nonlocal count
        count += step
        return count

    def reset():
        nonlocal count
        count = start

    return counter, reset


inc, reset = make_counter(10, 5)
print(inc(), inc(), inc())
reset()
print(inc())
other, _ = make_counter()
print(other(), other(), inc())


def memoize(fn):
    cache = {}
    calls = [0]

    def wrapper(*args):
        if args not in cache:
            calls[0] += 1
            cache[args] = fn(*args)
        return cache[args]
    # (Functions take no attributes here: the counter lives in a registry.)
    stats[fn.__name__] = calls
    return wrapper


stats = {}


@memoize
def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)


# Filled from the bottom up, the recursion stays shallow (the board's
# Python stack holds about twenty nested calls of this pair).
print([fib(n) for n in range(61)][-1], stats['fib'][0], fib.__name__, fib(60), stats['fib'][0])


def repeat(times):
    def decorate(fn):
        def wrapper(*args, **kwargs):
            return [fn(*args, **kwargs) for _ in range(times)]
        return wrapper
    return decorate


def logged(prefix):
    def decorate(fn):
        def wrapper(*args, **kwargs):
            result = fn(*args, **kwargs)
            print('%s %s%r -> %r' % (prefix, fn.__name__, args, result))
            return result
        return wrapper
    return decorate


@repeat(3)
@logged('call')
def greet(name, punct='!'):
    return 'hi ' + name + punct


print(greet('ada'))
print(greet('bob', punct='?'))

late = [lambda: i for i in range(3)]
bound = [lambda i=i: i for i in range(3)]
print([f() for f in late], [f() for f in bound])
adders = []
for k in range(3):
    def add(x, k=k):
        return x + k
    adders.append(add)
print([a(10) for a in adders])


def outer():
    x = 'outer'

    def middle():
        y = 'middle'

        def inner():
            nonlocal x
            x = x + '+inner'
            return x, y
        return inner
    f = middle()
    first = f()
    return first, x


print(outer())

ops = {'add': lambda a, b: a + b, 'mul': lambda a, b: a * b, 'pow': pow, 'max': max}
print(sorted((name, f(3, 4)) for name, f in ops.items()))
compose = lambda f, g: lambda x: f(g(x))
inc1 = lambda x: x + 1
dbl = lambda x: x * 2
print(compose(inc1, dbl)(5), compose(dbl, inc1)(5), list(map(compose(str, dbl), range(4))))
print(sorted(['banana', 'Apple', 'cherry'], key=str.lower), list(filter(None, [0, 1, '', 'a', [], [0]])))
total = 0


def accumulate(n):
    global total
    total += n
    return total


print([accumulate(n) for n in range(5)], total)


def counter_gen():
    n = 0

    def bump():
        nonlocal n
        n += 1
        return n
    yield bump
    yield bump()
    yield n


g = counter_gen()
b = next(g)
print(b(), b(), next(g), next(g))
