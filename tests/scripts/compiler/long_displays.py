# Long list, set and tuple displays (data tables): their items are still
# evaluated in order, and a display of hundreds of items needs no more of
# the board's Python stack than a short one.
log = []


def v(x):
    log.append(x)
    return x


for n in (1, 2, 63, 64, 65, 66, 128, 129, 200, 700):
    items = ', '.join('v(%d)' % i for i in range(n))
    del log[:]
    lst = eval('[' + items + ']')
    in_order = log == list(range(n))
    del log[:]
    st = eval('{' + items + '}')
    in_order = in_order and log == list(range(n))
    del log[:]
    tup = eval('(' + items + ',)')
    in_order = in_order and log == list(range(n))
    print(n, len(lst), len(st), len(tup), lst == list(range(n)), st == set(range(n)), tup == tuple(range(n)),
          in_order)

# A module-level table of constants, and one inside a function.
exec('table = [' + ', '.join(str(i * 7 % 256) for i in range(1000)) + ']')
print(len(table), sum(table), table[999])
exec('def f(a):\n    return [' + ', '.join('a + %d' % i for i in range(500)) + ']')
print(sum(f(1)), f(0)[-1])
exec('def g(a):\n    return ' + ', '.join('a * %d' % i for i in range(300)))
print(len(g(2)), g(2)[299], type(g(2)).__name__)
exec('def h(a):\n    return {' + ', '.join('a * %d' % (i % 150) for i in range(300)) + '}')
print(len(h(1)), max(h(2)))
print(len(eval('{' + ', '.join('%d: v(%d)' % (i, i) for i in range(400)) + '}')))

# Mixed items and repeats keep a set's size right.
words = eval('{' + ', '.join(repr('w%d' % (i % 90)) for i in range(270)) + '}')
print(len(words), sorted(words)[:3])

# Shape errors are still found anywhere in the display.
for src in ('{1: 2, ' + ', '.join(str(i) for i in range(100)) + '}',
            '{1, ' + ', '.join('%d: 1' % i for i in range(100)) + '}'):
    try:
        eval(src)
    except SyntaxError:
        print('SyntaxError')
