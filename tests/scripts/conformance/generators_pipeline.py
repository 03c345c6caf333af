# Generators as used for streaming data: pipelines of generator functions
# and expressions, yield from with return values, send() for coroutines,
# close() and finally, infinite generators cut short, and generators that
# raise.
def read_lines(text):
    for line in text.split('\n'):
        yield line


def non_empty(lines):
    for line in lines:
        if line.strip():
            yield line.strip()


def numbers(lines):
    for line in lines:
        try:
            yield int(line)
        except ValueError:
            yield from (int(part) for part in line.split(',') if part.strip().isdigit())


data = '10\n\n 20 \nx\n1,2,three,4\n  \n30'
pipeline = numbers(non_empty(read_lines(data)))
print(list(pipeline), list(pipeline))
print(sum(x * x for x in numbers(non_empty(read_lines(data)))))


def take(n, it):
    it = iter(it)
    out = []
    for _ in range(n):
        try:
            out.append(next(it))
        except StopIteration:
            break
    return out


def naturals(start=0):
    while True:
        yield start
        start += 1


def fib():
    a, b = 0, 1
    while True:
        yield a
        a, b = b, a + b


print(take(5, naturals(3)), take(12, fib()), take(3, 'ab'), take(2, (x for x in fib() if x % 2)))
print(take(3, (x for x in naturals() if x > 10**6)) if False else take(3, (x * x for x in naturals(5))))
big = take(100, fib())[-1]
print(big, len(str(big)))


def averager():
    total, count = 0, 0
    avg = None
    while True:
        value = yield avg
        if value is None:
            return (count, total)
        total += value
        count += 1
        avg = total // count


def delegate(results):
    while True:
        result = yield from averager()
        results.append(result)


results = []
d = delegate(results)
next(d)
print([d.send(x) for x in (10, 20, 60)])
d.send(None)
print(d.send(7), results)


def guarded(log):
    try:
        yield 1
        yield 2
    finally:
        log.append('closed')


log = []
g = guarded(log)
print(next(g), log)
g.close()
print(log, list(g))
g = guarded(log)
for x in g:
    break
g.close()
print(log)


def failing():
    yield 1
    raise KeyError('inside')


try:
    for x in failing():
        print('got', x)
except KeyError as e:
    print('KeyError from generator', e.args)


def chain(*its):
    for it in its:
        yield from it
    return 'done'


def outer():
    r = yield from chain([1, 2], 'ab', range(2))
    yield r


print(list(outer()), list(zip(naturals(), 'xyz')), dict(zip('abc', fib())) == {'a': 0, 'b': 1, 'c': 1})
gen = (i for i in range(3))
print(next(gen), list(gen), list(gen))
squares = {n: n * n for n in take(4, naturals(1))}
print(sorted(squares.items()), sorted(set(x % 3 for x in range(10))), [x for x in range(20) if x % 7 == 0])
it = iter([1, 2, 3])
print(next(it), [x * 10 for x in it])
