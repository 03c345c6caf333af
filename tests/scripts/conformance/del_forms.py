# del in every form: names at module level, in functions and in class
# bodies, locals that closures see, globals from a function, list items by
# index (small, negative, in loops), slices, dictionary keys, attributes
# (plain and through properties and __delattr__), items of user containers,
# several targets at once and nested targets; and what each leaves behind.
x = 1
del x
try:
    x
except NameError:
    print('x is gone')
a, b, c = 1, 2, 3
del a, b
print('a' in globals(), 'b' in globals(), c)

items = list(range(10))
del items[0]
del items[-1]
del items[2]
print(items)
del items[1:3]
print(items)
del items[:2], items[-1:]
print(items)
items = list(range(10))
i = 0
while i < len(items):
    if items[i] % 3 == 0:
        del items[i]
    else:
        i += 1
print(items)
for bad in (100, -100):
    try:
        del items[bad]
    except IndexError:
        print('IndexError for', bad)
grid = [[1, 2, 3], [4, 5, 6]]
del grid[0][1], grid[1][-1]
print(grid)
del grid[:]
print(grid, len(grid))

d = {'a': 1, 'b': 2, 'c': 3, 7: 'seven', (1, 2): 'pair'}
del d['a'], d[7]
del d[(1, 2)]
print(sorted(d.items()))
try:
    del d['missing']
except KeyError as e:
    print('KeyError', e.args)
nested = {'outer': {'inner': [1, 2, 3]}}
del nested['outer']['inner'][0]
print(nested)
del nested['outer']['inner']
print(nested)


class Node:
    def __init__(self):
        self.value = 1
        self.tag = 't'

    @property
    def cached(self):
        return getattr(self, '_cache', 'empty')

    @cached.deleter
    def cached(self):
        print('clearing the cache')
        self._cache = 'cleared'


class Guarded:
    def __delattr__(self, name):
        print('refusing to delete', name)


n = Node()
del n.value
print(hasattr(n, 'value'), n.tag)
try:
    del n.value
except AttributeError:
    print('AttributeError for a second delete')
del n.cached
print(n.cached)
g = Guarded()
g.x = 5
del g.x
print(g.x)


class Store:
    def __init__(self):
        self.data = {}

    def __setitem__(self, k, v):
        self.data[k] = v

    def __getitem__(self, k):
        return self.data[k]

    def __delitem__(self, k):
        print('deleting', k)
        del self.data[k]


s = Store()
s['a'] = 1
s[2] = 'two'
del s['a']
del s[2]
print(s.data)
try:
    del s['gone']
except KeyError:
    print('KeyError from __delitem__')


class Body:
    temp = 'scratch'
    kept = temp * 2
    del temp


print(hasattr(Body, 'temp'), Body.kept)
g_value = 'global'


def drop_global():
    global g_value
    del g_value


drop_global()
print('g_value' in globals())


def locals_and_cells():
    v = 10
    w = 20

    def peek():
        return w
    del v
    before = peek()
    del w
    try:
        peek()
    except NameError:
        after = 'cell unbound'
    try:
        print(v)
    except NameError:
        local = 'local unbound'
    v = 'rebound'
    return before, after, local, v


print(locals_and_cells())
bag = [1, 2, 3, 4]
for k in range(len(bag) - 1, -1, -1):
    if bag[k] % 2:
        del bag[k]
print(bag)
bytes_buf = bytearray(b'0123456789')
del bytes_buf[2:5]
del bytes_buf[-2:]
print(bytes_buf)
lst = [5, 6, 7]
del lst[0]
lst.append(8)
print(lst, sum(lst), lst.index(8))
