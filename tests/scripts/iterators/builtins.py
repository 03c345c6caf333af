# The lazy iterator builtins on empty, short and long inputs, their argument
# errors, and iter/next.

def show(f, *args):
    try:
        print('->', f(*args))
    except Exception as e:
        print(type(e).__name__ + ':', e)

def gen(n):
    for i in range(n):
        yield i

N = 10000

# enumerate
print(list(enumerate('ab', 1)), list(enumerate([])), list(enumerate(gen(0))))
print(list(enumerate('xy', start=-1)), list(enumerate(iterable='q')))
print(sum(i ^ v for i, v in enumerate(gen(N), 7)), list(enumerate(range(N)))[-1])
show(enumerate)
show(enumerate, 5)
show(enumerate, 'a', 'b')

# filter
print(list(filter(None, [0, 1, '', 'a', [], [0], None])), list(filter(None, [])))
print(list(filter(lambda x: x % 3 == 0, gen(20))), len(list(filter(None, range(N)))))
show(filter, None)
show(filter, None, 5)
show(list, filter(len, [1]))

# map
print(list(map(pow, [2, 3], [3, 2])), list(map(abs, [])), list(map(pow, [], [1])))
print(list(map(lambda a, b, c: a + b + c, 'ab', 'cd', 'efg')))
print(list(map(lambda *a: sum(a), *[[k] * 3 for k in range(6)])))
print(sum(map(lambda x: x & 7, gen(N))), list(map(str, range(3))))
show(map, abs)
show(map, abs, 3)

# zip
print(list(zip([1, 2, 3], 'ab')), list(zip()), list(zip([])), list(zip('a', [])))
print(list(zip('ab')), list(zip(*['abc', 'def', 'ghi'])))
print(sum(a ^ b for a, b in zip(gen(N), range(N, 0, -1))), dict(zip('abc', range(3)))['c'])
show(zip, 1)
# zip stops at the first exhausted source: a later one is not advanced.
it = iter([1, 2, 3])
print(list(zip([10], it)), list(it))
it = iter([1, 2, 3])
print(list(zip(it, [10])), list(it))

# reversed
print(list(reversed(range(3))), list(reversed([])), list(reversed('abc')), list(reversed((1, 2))))
print(list(reversed(b'xy')), list(reversed(range(10, 0, -3))), sum(reversed(range(N))))
class OwnReverse:
    def __reversed__(self):
        return 'own'
print(reversed(OwnReverse()))
class Seq:
    def __len__(self):
        return 3
    def __getitem__(self, i):
        return 'seq' + str(i)
print(list(reversed(Seq())))
class MyList(list):
    pass
print(list(reversed(MyList([1, 2, 3]))))
# Mappings and sets are not sequences: their keys are not indices.
class MyDict(dict):
    pass
for bad in ({1: 'a', 0: 'b'}, {'k': 1}, MyDict(a=1), {1, 2}, gen(2), 5):
    show(reversed, bad)
show(reversed)
show(reversed, [1], [2])

# iter and next
it = iter([1, 2])
print(next(it), next(it), iter(it) is it)
show(next, it)
g = gen(1)
print(iter(g) is g, next(g))
show(next, g)
show(iter, 5)
show(next, [1])
# The iterators are their own iterators, and empty ones stop at once.
for it in (enumerate([]), filter(None, []), map(abs, []), zip(), reversed([])):
    print(type(it).__name__, iter(it) is it, list(it), list(it))

# Iteration by __getitem__: exactly IndexError or StopIteration ends it.
class ByIndex:
    def __init__(self, n, exc):
        self.n = n
        self.exc = exc
    def __getitem__(self, i):
        if i >= self.n:
            raise self.exc
        return i * i
print(list(ByIndex(4, IndexError)), list(ByIndex(2, StopIteration)), list(ByIndex(0, IndexError)))
class MyIndexError(IndexError):
    pass
show(list, ByIndex(2, MyIndexError))
show(list, ByIndex(2, ValueError('x')))
print(list(enumerate(ByIndex(3, IndexError))), list(zip(ByIndex(5, IndexError), 'ab')))

# An ended source stays ended, and the wrappers report no stop value.
def returns():
    yield 1
    return 'value'
for w in (map(abs, returns()), filter(None, returns()), zip(returns()), enumerate(returns())):
    next(w)
    try:
        next(w)
    except StopIteration as s:
        print(type(w).__name__, 'stop value', s.value)
