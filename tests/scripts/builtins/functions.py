# The builtins' functions against their documented results and messages.
# Where this system departs from CPython on purpose, a comment says so.

def show(f, *args, **kw):
    try:
        print('->', repr(f(*args, **kw)))
    except Exception as e:
        print(type(e).__name__ + ':', e)

# Numbers.
show(abs, -2**70)
show(abs, -2.5)
show(abs, 'x')
show(divmod, 7, -2)
show(divmod, -7.5, 2)
show(divmod, 1, 0)
show(divmod, 'a', 1)
show(pow, 2, 100)
show(pow, 2, -1)
show(pow, 2, 3, 5)  # three-argument pow is not offered
print(hash(12) == 12, hash(True) == 1, hash('ab') == hash('a' + 'b'))
show(hash, [])

# round: integers to multiples of ten with ties to even; floats to an int,
# or with digits to a float; a power of ten too big or too small for a float
# leaves the number itself or a zero of its sign.
for x, n in [(1250, -2), (1350, -2), (-1250, -2), (-1350, -2), (15, -1), (25, -1), (7, 2), (12345, -400),
             (2**70 + 5, -1)]:
    print('round', x, n, '->', round(x, n))
for x in [0.5, 1.5, 2.5, -0.5, -2.5, 3.7, -3.7]:
    print('round', x, '->', round(x))
print(round(1.25, 1), round(-2.5, 0), round(1.5, 50), round(1.5, -50), round(-1.5, -50), round(3e37, 5))
show(round, 5, None)
show(round, True)
show(round, float('nan'))
show(round, float('inf'))
show(round, 'x')
show(round, 3, 1.5)

# bin, oct, hex: prefix after the sign.
print(bin(5), bin(-5), bin(0), oct(8), oct(-8), hex(255), hex(-255), hex(2**70), bin(True))
show(hex, 1.0)
show(bin, '1')

# chr and ord.
print(chr(65), chr(0xe9), chr(0x1f600), chr(0x10ffff) == '\U0010ffff')
show(chr, 0x110000)
show(chr, -1)
show(chr, 'a')
print(ord('a'), ord('é'), ord('😀'), ord(b'z'), ord(bytearray(b'\xff')))
show(ord, '')
show(ord, 'ab')
show(ord, b'ab')
show(ord, 5)

# min and max: the first of equal items wins; key and default.
print(max(1, 3, 3.0), min(3.0, 3, 1.0, 1), max([2, 9, 4]), min('hello'), max('ab', 'b', key=len))
print(max([(1, 'a'), (1, 'b')], key=lambda t: t[0]), min([], default='empty'), max([], key=len, default=0))
print(min([4, -7, 5], key=abs), max(range(5), key=lambda v: -v), max(iter([1, 5, 2])))
show(max, [])
show(min, ())
show(max, 1, 2, default=0)
show(max, 1)
show(min, [1], foo=1)
show(min)
show(max, [1, 'a'])

# sorted: a new list; the key and reverse only by keyword.
print(sorted([3, 1, 2]), sorted([3, 1], reverse=True), sorted('cab'), sorted({'b': 1, 'a': 2}))
# The sort is not stable: equal keys may change places.
print(sorted(['bb', 'a', 'ccc'], key=len, reverse=True), sorted(range(5), key=lambda v: v % 2))
src = [2, 1]
print(sorted(src), src)
show(sorted, [1], len)
show(sorted, [1], foo=1)
show(sorted, [1, 'a'])
show(sorted, 5)

# sum: from the left, start first.
print(sum([1, 2, 3]), sum([0.5, 0.25], 1), sum([[1], [2]], []), sum(range(101)), sum(()), sum([], 7))
show(sum, [1, 'a'])
show(sum, 5)

# all and any stop at the deciding item.
def items(seq, seen):
    for v in seq:
        seen.append(v)
        yield v
seen = []
print(all(items([1, 0, 2], seen)), seen)
seen = []
print(any(items([0, 3, 4], seen)), seen)
print(all([]), any([]), all('ab'), any([0, '', None]))
show(all, 5)

# iter and next.
it = iter([7])
print(next(it))
show(next, it)
show(next, iter(range(0)))
show(iter, 5)
show(next, [1])
def gen():
    yield 1
    return 'done'
g = gen()
next(g)
try:
    next(g)
except StopIteration as e:
    print('StopIteration value:', e.value)
# Only the one-argument forms exist (no sentinel, no default).
show(iter, lambda: 1, 1)
show(next, iter([]), 5)

# Attributes.
class A:
    k = 1
    def m(self):
        return 'm of A'
a = A()
print(getattr(a, 'k'), getattr(a, 'nope', 'dflt'), getattr(a, 'm')(), hasattr(a, 'm'), hasattr(a, 'nope'))
print(getattr(A, 'm')(a), getattr([], 'nope', None))
setattr(a, 'y', 5)
print(a.y, getattr(a, 'y'))
delattr(a, 'y')
print(hasattr(a, 'y'))
show(getattr, a, 'nope')
show(getattr, A, 'nope')
show(getattr, a, 1)
show(hasattr, a, 1)
# A failed store or delete reports the attribute it could not set.
show(setattr, [], 'x', 1)
show(delattr, a, 'y')
name = ''.join(['dyn', 'amic'])     # a str that is not interned yet
setattr(a, name, 'ok')
print(a.dynamic, getattr(a, 'dyn' + 'amic'))

# Types and identity.
print(isinstance(1, int), isinstance('a', (int, str)), isinstance(a, A), isinstance(a, object), isinstance(A, type))
print(issubclass(A, object), issubclass(A, (int, A)), issubclass(int, int))
class B(A):
    pass
print(issubclass(B, A), isinstance(B(), A), issubclass(A, B), isinstance(B(), (int, str, A)))
# bool is not a subclass of int here.
print(isinstance(True, int), issubclass(bool, int))
show(isinstance, 1, 5)
show(issubclass, 1, int)
show(issubclass, int, 5)
print(callable(len), callable(A), callable(a), callable(a.m), callable(1), callable(lambda: 0))
print(id(a) == id(a), id(a) != id(B()), type(id(a)).__name__)
print(repr('a\n'), repr("it's"), repr(b'\x00'), repr([1, 'x']), repr(None))

# __build_class__ as the class statement uses it, and __import__.
K = __build_class__(lambda: None, 'K')
print(K, type(K()) is K)
I = __build_class__(lambda: None, 'I', int)
print(I(21) + 1, isinstance(I(1), I), type(I) is type)
show(__build_class__, lambda: None)
print(__import__('gc'), __import__('collections').OrderedDict)
show(__import__, 'no_such_module')

# Namespaces.
print(globals() is locals(), sorted(k for k in dir() if not k.startswith('_'))[:4])
print('append' in dir([]), 'sort' in dir([]), 'split' in dir([]), '__class__' in dir(1))
class WithDir:
    def __dir__(self):
        return ['made', 'up']
print(dir(WithDir()))
show(dir, 1, 2)

# len.
print(len('é'), len(b'ab'), len([1, 2]), len({1: 2}), len(range(10)))
show(len, 5)
