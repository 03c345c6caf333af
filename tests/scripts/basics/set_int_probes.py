# Sets of small integers: membership, adds and removals against a model of
# the table (open addressing, linear probes, deleted markers, growth only
# when full), so that the slot every key lands in, and with it the order of
# iteration, is checked, not just membership. Tables that were once full
# keep no empty slot; keys that may equal an integer (True, 1.0) share them.
SIZES = [0, 2, 4, 6, 8, 10, 12, 17, 23, 29, 37, 47, 59, 73, 97]
NULL = None
DELETED = object()


class Model:
    def __init__(self):
        self.table = []
        self.used = 0

    def _grow(self):
        old = self.table
        self.table = [NULL] * next(n for n in SIZES if n >= len(old) + 1)
        self.used = 0
        for k in old:
            if k is not NULL and k is not DELETED:
                self.lookup(k, True, False)

    def lookup(self, key, add, remove):
        if not self.table:
            if not add:
                return False
            self._grow()
        while True:
            alloc = len(self.table)
            pos = (hash(key) & 0xFFFFFFFF) % alloc
            avail = None
            for _ in range(alloc):
                k = self.table[pos]
                if k is NULL:
                    if add:
                        self.table[avail if avail is not None else pos] = key
                        self.used += 1
                    return False
                if k is DELETED:
                    if avail is None:
                        avail = pos
                elif k == key:
                    if remove:
                        self.used -= 1
                        self.table[pos] = NULL if self.table[(pos + 1) % alloc] is NULL else DELETED
                    return True
                pos = (pos + 1) % alloc
            if not add:
                return False
            if avail is not None:
                self.table[avail] = key
                self.used += 1
                return False
            self._grow()

    def order(self):
        return [k for k in self.table if k is not NULL and k is not DELETED]


def same_words(a, b):
    return len(a) == len(b) and all(x is y or (type(x) is type(y) and x == y) for x, y in zip(a, b))


seed = 7
def rand(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed % n


for keys, rounds in ((list(range(12)), 400), (list(range(-11, 12)), 600),
                     ([0, 5, 17, 34, -17, 1 << 20, -(1 << 29)], 300),
                     ([1, 2, 3, True, 1.0, 2.5, 0, False], 300)):
    s, m, bad = set(), Model(), 0
    for step in range(rounds):
        k = keys[rand(len(keys))]
        op = rand(16)
        if op < 6:
            s.add(k)
            m.lookup(k, True, False)
        elif op < 11:
            s.discard(k)
            m.lookup(k, False, True)
        elif op < 15:
            r = k in s
            if r != m.lookup(k, False, False):
                bad += 1
        else:
            # Fill up completely now and then: no empty slot is left after.
            for j in keys:
                s.add(j)
                m.lookup(j, True, False)
        if not same_words(list(s), m.order()) or len(s) != m.used:
            bad += 1
    print(len(keys), bad, len(s) == m.used)

# Removing and re-adding in a full table reuses the deleted slot; misses in
# a table without empty slots say absent.
s = set(range(12))
s.remove(3)
s.remove(7)
print(3 in s, 7 in s, 11 in s, -1 in s, 12 in s, len(s))
s.add(7)
print(list(s), len(s))
s.add(3)
s.add(100)
print(sorted(s), len(s))
# An integer finds True and 1.0 stored before it, and they find it.
print(1 in {True}, True in {1}, 1.0 in {1}, 2 in {2.0, "x"}, 0 in {False}, {1, True, 1.0} == {1})
t = {5, 6}
t ^= {6, 7}
print(sorted(t), t.pop() in (5, 7), len(t))
