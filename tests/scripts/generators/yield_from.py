# Delegation with yield from: values, send, throw and close travel down the
# chain; return values and exceptions travel up.

def show(f, *args):
    try:
        print('->', f(*args))
    except Exception as e:
        print(type(e).__name__ + ':', e)

def leaf(name):
    try:
        got = yield name + ' 1'
        print(name, 'received', got)
        got = yield name + ' 2'
        print(name, 'received', got)
    except KeyError as e:
        print(name, 'caught KeyError', e.args)
        yield name + ' recovered'
    finally:
        print(name, 'finally')
    return name + ' result'

def middle():
    r = yield from leaf('leaf')
    print('middle got', r)
    return 'middle result'

def top():
    try:
        r = yield from middle()
        print('top got', r)
        yield 'top end'
    finally:
        print('top finally')

# Values and sent values pass through three frames; return values come back.
t = top()
print(next(t))
print(t.send('a'))
print(t.send('b'))
show(next, t)

# An exception thrown into the suspended chain reaches the innermost frame.
t = top()
next(t)
print(t.throw(KeyError('k')))
print(next(t))
show(next, t)

# Uncaught there, it unwinds every frame and finishes them all.
t = top()
next(t)
show(t.throw, IndexError('deep'))
print(list(t))

# close() closes the innermost generator first.
t = top()
next(t)
print(t.close(), list(t))

# The inner generator swallowing GeneratorExit and returning still raises
# GeneratorExit in the delegating one.
def swallow():
    try:
        yield 1
    except GeneratorExit:
        print('inner swallowed')
        return 'ignored'
def outer():
    try:
        r = yield from swallow()
        print('not reached', r)
    except GeneratorExit:
        print('outer sees GeneratorExit')
        raise
o = outer()
next(o)
print(o.close())
o = outer()
next(o)
try:
    o.throw(GeneratorExit)
except GeneratorExit as e:
    print('GeneratorExit out of throw', e.args)

# An inner generator ignoring GeneratorExit makes close() of the outer fail.
def deaf():
    while True:
        try:
            yield 1
        except GeneratorExit:
            pass
def wrap():
    yield from deaf()
w = wrap()
next(w)
show(w.close)

# Delegating to plain iterators: values pass, throw() raises in the
# delegating frame, send() of a value needs a send method.
def over_list():
    r = yield from [1, 2, 3]
    print('list result', r)
    yield 'after'
print(list(over_list()))
ol = over_list()
next(ol)
show(ol.throw, ValueError('plain'))
print(list(ol))
ol = over_list()
next(ol)
show(ol.send, 5)
ol = over_list()
next(ol)
print(ol.close(), list(ol))

# Delegating to an object with its own __next__ and StopIteration value.
class Countdown:
    def __init__(self, n):
        self.n = n
    def __iter__(self):
        return self
    def __next__(self):
        if self.n == 0:
            raise StopIteration('liftoff')
        self.n -= 1
        return self.n
def launch():
    r = yield from Countdown(3)
    yield r
print(list(launch()))

# An accumulator driven with send through a delegating frame.
def acc():
    total = 0
    while True:
        v = yield total
        if v is None:
            return total
        total += v
def report():
    r = yield from acc()
    yield 'total ' + str(r)
rp = report()
next(rp)
rp.send(3)
rp.send(4)
print(rp.send(None))

# Recursive delegation: an in-order walk of a nested list.
def walk(tree):
    for node in tree:
        if isinstance(node, list):
            yield from walk(node)
        else:
            yield node
print(list(walk([1, [2, [3, [4, [5]]], 6], [[7]]])))
