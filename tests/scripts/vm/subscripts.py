# Subscript load, store and delete for each container and index form, at
# module level and inside a function (where the loop's own short cuts for
# list and tuple items run), in range and out of it.


def attempt(f):
    try:
        return f()
    except Exception as e:
        return type(e).__name__


class Box:
    # A user container: every subscript reaches its methods.
    def __init__(self):
        self.log = []

    def __getitem__(self, k):
        self.log.append(('get', k))
        return k

    def __setitem__(self, k, v):
        self.log.append(('set', k, v))

    def __delitem__(self, k):
        self.log.append(('del', k))


class MyList(list):
    pass


big = 2 ** 40
indices = [0, 1, 2, -1, -3, 3, -4, big, -big, True, False]


def loads():
    for base in ([10, 20, 30], (10, 20, 30), 'abc', b'abc', bytearray(b'abc'), range(10, 40, 10),
                 MyList([10, 20, 30])):
        row = []
        for i in indices:
            row.append(attempt(lambda: base[i]))
        print(type(base).__name__, row)
    d = {0: 'zero', -1: 'minus', big: 'big', 'k': 'key', (1, 2): 'pair'}
    print([attempt(lambda: d[k]) for k in (0, -1, big, 'k', (1, 2), 1, False, 0.0)])
    print(attempt(lambda: [1][1.0]), attempt(lambda: (1,)['0']), attempt(lambda: 5[0]))


def stores():
    for i in indices:
        y = [10, 20, 30]
        try:
            y[i] = 99
            r = 'ok'
        except Exception as e:
            r = type(e).__name__
        print('store', i, y, r)
    t = (1, 2)
    try:
        t[0] = 1
    except TypeError:
        print('tuple refuses item assignment')
    ml = MyList([1, 2, 3])
    ml[0] = 'a'
    ml[-1] = 'z'
    print(ml, type(ml).__name__)
    b = bytearray(b'abc')
    b[0] = 65
    b[-1] = 67
    for i, v in ((3, 1), (-4, 1), (0, 256), (0, -1)):
        try:
            b[i] = v
        except (IndexError, ValueError, OverflowError) as e:
            print('bytearray', i, v, 'refused')
    print(b)
    d = {}
    d[0] = 'a'
    d[big] = 'b'
    d[-1] = 'c'
    d[0] = 'A'
    print(sorted(d.items(), key=lambda kv: kv[0]))


def deletes():
    for i in indices:
        x = [10, 20, 30]
        try:
            del x[i]
            r = 'ok'
        except Exception as e:
            r = type(e).__name__
        print('del', i, x, r)
    # The delete form must never store: the list stays intact and usable.
    x = [5, 6, 7]
    del x[0]
    x.append(8)
    print(x, len(x), sum(x))
    x = list(range(10))
    del x[1:3]
    print(x)
    del x[:]
    print(x)
    d = {1: 'a', 2: 'b'}
    del d[1]
    try:
        del d[1]
    except KeyError as e:
        print(d, 'KeyError', e)
    b = bytearray(b'abcdef')
    del b[1:3]
    print(b)
    for seq in ((1, 2), 'ab', b'ab'):
        try:
            del seq[0]
        except TypeError:
            print(type(seq).__name__, 'refuses deletion')


def user_class():
    bx = Box()
    bx[0]
    bx[-1] = 'v'
    del bx[2]
    bx[1:2]
    bx[::2] = 'w'
    del bx[big]
    bx[7] += 1
    print(bx.log)


def augmented():
    x = [1, 2, 3]
    x[0] += 10
    x[-1] *= 3
    x[1] -= 2 ** 40
    print(x)
    d = {'a': 1}
    d['a'] += 1
    d.setdefault('b', [])
    d['b'] += [1]
    print(d)


loads()
stores()
deletes()
user_class()
augmented()

# The same at module level: names, not locals, hold the containers.
x = [5, 6, 7]
del x[0]
print(x)
x[0] = 1
x[-1] = 2
print(x, x[0], x[-1], attempt(lambda: x[2]))
x[1:1] = [9, 9]
print(x)
