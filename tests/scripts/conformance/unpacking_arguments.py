# Unpacking and argument passing: tuple and list targets, nested targets
# in loops, starred targets at every position, swaps, *args and **kwargs
# forwarding, keyword-only and defaulted parameters, mutable defaults
# evaluated once, and the errors for wrong calls.
first, second = 'ab'
(a, b), c = (1, 2), 3
x, *rest = [1, 2, 3, 4]
*head, y = range(5)
p, *mid, q = 'python'
[m], n = [[7]], 8
print(first, second, a, b, c, x, rest, head, y, p, mid, q, m, n)
a, b = b, a
x, y, z = (i * i for i in range(3))
print(a, b, x, y, z)
pairs = [(1, 'one'), (2, 'two'), (3, 'three')]
for number, (initial, *tail) in pairs:
    print(number, initial, ''.join(tail))
for i, (k, v) in enumerate(sorted({'b': 2, 'a': 1}.items())):
    print(i, k, v)
matrix = [[1, 2, 3], [4, 5, 6]]
print(list(zip(*matrix)), [sum(col) for col in zip(*matrix)], [[r[i] for r in matrix] for i in range(3)])
for bad in ('a, b = 1, 2, 3', 'a, b, c = [1, 2]', 'a, b = 5', 'a, *b, c = [1]', 'x, = []'):
    try:
        exec(bad)
    except (ValueError, TypeError) as e:
        print(type(e).__name__, 'for', bad)


def describe(name, *args, sep=', ', upper=False, **options):
    text = name + ': ' + sep.join(str(a) for a in args)
    if options:
        text += ' [' + sep.join('%s=%s' % kv for kv in sorted(options.items())) + ']'
    return text.upper() if upper else text


print(describe('plain'))
print(describe('args', 1, 2, 3))
print(describe('kw', 1, sep='/', color='red', size=3))
print(describe(*['star', 'x', 'y'], **{'upper': True, 'mode': 'fast'}))


def forward(*args, **kwargs):
    return describe(*args, **kwargs)


print(forward('fwd', 9, upper=True), forward(name='by name'))


def kwonly(a, b=2, *, c, d=4):
    return a, b, c, d


print(kwonly(1, c=3), kwonly(1, 5, c=6, d=7), kwonly(c=0, a=-1))
for call in ('kwonly(1)', 'kwonly(1, 2, 3)', 'kwonly(1, c=1, e=2)', 'kwonly(1, c=1, a=2)', 'describe()'):
    try:
        eval(call)
    except TypeError:
        print('TypeError for', call)


def append_to(item, bucket=[]):
    bucket.append(item)
    return bucket


def append_fresh(item, bucket=None):
    if bucket is None:
        bucket = []
    bucket.append(item)
    return bucket


print(append_to(1), append_to(2), append_fresh(1), append_fresh(2))


def defaults_evaluated_once(n=[0]):
    n[0] += 1
    return n[0]


print(defaults_evaluated_once(), defaults_evaluated_once(), defaults_evaluated_once([10]))
args = (3, 1, 2)
print(max(*args), sorted(args), min(args, key=lambda v: -v), '-'.join(map(str, args)), print(*args, sep='+'))
opts = {'sep': '|', 'end': '!\n'}
print('a', 'b', **opts)
kw = dict(a=1, b=2)
kw.update(c=3)
print(sorted(kw.items()), dict([('x', 1)], y=2) == {'x': 1, 'y': 2}, sorted(dict(kw, d=4)))
