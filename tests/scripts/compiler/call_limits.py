# Calls with more arguments than the call instruction's 8-bit counts hold,
# and starred assignments with many targets. (The board's 2 KiB Python
# stack bounds how many arguments a call can pass at run time; unit tests
# cover calls with hundreds of keywords on a larger one.)


def f(*a, **k):
    return len(a), sum(a), len(k), sum(k.values())


def g(a, b, *rest, c=0, **kw):
    return a, b, len(rest), rest[-1], c, len(kw)


class O:
    def m(self, *a, **k):
        return type(self).__name__, len(a), sum(a), len(k)


o = O()
N = 260
pos = ', '.join(str(i) for i in range(N))
kws = ', '.join('k%d=%d' % (i, i) for i in range(40))

print(eval('max(' + ', '.join(map(str, range(256))) + ')'))
print(eval('min(' + ', '.join(map(str, range(300, 0, -1))) + ')'))
exec('print(max(' + ', '.join(map(str, range(256))) + '))')
print(eval('f(' + pos + ')'))
print(eval('f(' + pos + ', ' + kws + ')'))
print(eval('f(*[1, 2], ' + pos + ', *range(3), 7, *(), **{"z": 1}, ' + kws + ', **{"y": 2})'))
print(eval('g(' + pos + ', c=5, ' + kws + ')'))
print(eval('o.m(' + pos + ')'), eval('o.m(' + pos + ', ' + kws + ')'))
print(eval('O.m(o, ' + pos + ')'))
print(eval('[' + pos + '] == list(range(N))'), eval('len((' + pos + '))'))
print(eval('sum([' + pos + '])'), eval('len({' + pos + '})'))
bx = bytes(eval('[' + ', '.join(str(i % 256) for i in range(300)) + ']'))
print(len(bx), bx[255], bx[299])
print(eval('"-".join([' + ', '.join("'%d'" % i for i in range(257)) + '])')[-12:])
eval('print(' + pos + ', sep="", end="|\\n")')

# Arguments are still evaluated from the left, positional ones first.
log = []


def v(x):
    log.append(x)
    return x


eval('f(' + ', '.join('v(%d)' % i for i in range(N)) + ', *[v(-1)], ' +
     ', '.join('q%d=v(%d)' % (i, 1000 + i) for i in range(8)) + ')')
print(log == list(range(N)) + [-1] + list(range(1000, 1008)))

# Errors in a long call are still found.
for src in ('f(' + pos + ', k=1, 5)', 'f(' + pos + ', **{}, 5)', 'f(' + pos + ', **{}, *[1])'):
    try:
        eval(src)
    except SyntaxError:
        print('SyntaxError')
try:
    f(*range(3), **{'a': 1}, a=2)
except TypeError:
    print('TypeError repeated keyword')

# A class's bases may be starred, and a star may follow 30 positional
# arguments.
bases = (O,)


class A(*bases):
    pass


print(A().m(1, 2))
print(f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
        29, 30, 31, 32, 33, 34, *[35, 36], 37))
print(f(*[1], 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
        29, 30, 31, 32, 33, 34))

# Starred assignment: up to 255 targets before the star, any number after.
exec('a, *b, ' + ', '.join('c%d' % i for i in range(300)) + ' = range(400)')
print(a, len(b), c0, c299)
exec('a, *b, ' + ', '.join('c%d' % i for i in range(300)) + ' = iter(range(301))')
print(a, b, c0, c299)
exec(', '.join('c%d' % i for i in range(255)) + ', *rest = list(range(400))')
print(c254, len(rest), rest[0])
try:
    exec(', '.join('c%d' % i for i in range(300)) + ', *rest = range(400)')
except SyntaxError:
    print('SyntaxError before the star')
try:
    exec('a, *b, ' + ', '.join('c%d' % i for i in range(300)) + ' = range(300)')
except ValueError:
    print('ValueError too few')
