# User code (__eq__, __lt__, __hash__, __repr__, key functions) that grows,
# shrinks or clears the very list, dict or set being worked on: every
# operation finishes or raises cleanly, and the container stays usable.

def show(label, f):
    try:
        r = f()
        print(label, '->', r)
    except Exception as e:
        print(label, type(e).__name__ + ':', e)


# list.sort: the key function grows or clears the list; the sort works on the
# items it started with and reports the change afterwards.
L = [5, 3, 9, 1, 7]
def grow(x):
    L.append(0)
    return x
show('sort, key grows', lambda: L.sort(key=grow))
print(L)
def clear(x):
    L.clear()
    return x
show('sort, key clears', lambda: L.sort(key=clear, reverse=True))
print(L)
class Lt:
    def __init__(self, v, owner):
        self.v = v
        self.owner = owner
    def __lt__(self, other):
        del self.owner[:]
        return self.v < other.v
    def __repr__(self):
        return 'Lt(%d)' % self.v
M = []
M.extend(Lt(v, M) for v in [4, 2, 8, 6])
show('sort, __lt__ clears', lambda: M.sort())
print(M)

# __eq__ that empties the list and answers True or False.
class Eq:
    def __init__(self, owner, answer):
        self.owner = owner
        self.answer = answer
    def __eq__(self, other):
        self.owner.clear()
        return self.answer
def filled(answer, n=30):
    lst = []
    lst.extend(Eq(lst, answer) for _ in range(n))
    return lst
for answer in (False, True):
    print('__eq__ answers', answer)
    show('  index', lambda: filled(answer).index(1))
    show('  index in range', lambda: filled(answer).index(1, 5, 25))
    show('  count', lambda: filled(answer).count(1))
    show('  in', lambda: 1 in filled(answer))
    lst = filled(answer)
    show('  remove', lambda: lst.remove(1))
    print('  left', len(lst))
    show('  ==', lambda: filled(answer) == list(range(30)))
    show('  tuple index', lambda: tuple(filled(answer)).index(1))
# Lists compared item by item; `<` is evaluated as `>` with the operands
# exchanged, so only __gt__ of the right-hand items is tried, on the pair
# that compared unequal (CPython looks at the shrunk lengths instead).
class Gt(Eq):
    def __gt__(self, other):
        self.owner.clear()
        return True
left = []
left.extend(Gt(left, False) for _ in range(10))
show('list <', lambda: [0] * 10 < left)
print(len(left))

# __eq__ that grows the list: the scan reads the length again each time.
class Grow:
    def __init__(self, owner):
        self.owner = owner
    def __eq__(self, other):
        if len(self.owner) < 200:
            self.owner.extend(range(50))
        return False
G = []
G.extend(Grow(G) for _ in range(3))
show('index while growing', lambda: G.index('x'))
print(len(G))

# Slice assignment takes a list or tuple (its own items included).
S = list(range(6))
S[1:3] = S
print(S)
S[2:] = (7,)
print(S)
def store_every_other():
    S[::2] = [0]
show('extended slice store', store_every_other)

# Dictionaries: a key whose __eq__ or __hash__ clears or refills the
# dictionary in the middle of a lookup.
class Key:
    def __init__(self, d, n, action):
        self.d = d
        self.n = n
        self.action = action
    def __hash__(self):
        return 1
    def __eq__(self, other):
        self.action(self.d)
        return isinstance(other, Key) and self.n == other.n
    def __repr__(self):
        return 'Key(%d)' % self.n
def clear_it(d):
    d.clear()
def refill(d):
    # Once: the new keys collide with the old ones, whose __eq__ would refill
    # again.
    if len(d) < 100 and not refilling:
        refilling.append(1)
        for i in range(100):
            d[i] = i
refilling = []
d = {}
for i in range(6):
    d[Key(d, i, clear_it)] = i
print(len(d), list(d.values()))
d = {}
keys = [Key(d, i, refill) for i in range(4)]
for k in keys:
    d[k] = 'k'
print(len(d), keys[3] in d, d.get(keys[0]), sorted(k.n for k in d if isinstance(k, Key)))
d = {}
d[Key(d, 0, clear_it)] = 0
show('pop', lambda: d.pop(Key(d, 1, clear_it), 'gone'))
print(d)
class ClearingHash:
    def __init__(self, d):
        self.d = d
    def __hash__(self):
        self.d.clear()
        return 7
d = {1: 1}
show('get, __hash__ clears', lambda: d.get(ClearingHash(d)))
d = {1: 1}
d[ClearingHash(d)] = 'stored'
print(list(d.values()))
# Printing a key may change the dictionary being printed.
class LoudKey:
    def __init__(self, d):
        self.d = d
    def __repr__(self):
        self.d.clear()
        return 'LoudKey'
d = {}
d[LoudKey(d)] = 'value'
d[2] = 'two'
print(d)
print(d)

# Sets, the same way: the first comparison refills the set.
class SetKey:
    def __init__(self, s, n):
        self.s = s
        self.n = n
    def __hash__(self):
        return 3
    def __eq__(self, other):
        if self.s is not None and len(self.s) < 20:
            self.s.clear()
            self.s.update(range(20))
        return isinstance(other, SetKey) and other.n == self.n
s = set()
for i in range(5):
    s.add(SetKey(s, i))
print(len(s), sum(v for v in s if isinstance(v, int)), sorted(v.n for v in s if isinstance(v, SetKey)))
s = {SetKey(None, 0), SetKey(None, 1)}
for k in s:
    k.s = s
show('discard', lambda: s.discard(SetKey(s, 1)))
print(len(s), SetKey(None, 0) in s)
