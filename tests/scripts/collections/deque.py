# collections.deque: a fixed-capacity ring that drops from the far end when
# full, or refuses with flag bit 0.
from collections import deque

def show(f, *args):
    try:
        print('->', f(*args))
    except Exception as e:
        print(type(e).__name__ + ':', e.args)

# Dropping the oldest item on append and the newest on appendleft.
d = deque((), 2)
d.append(1); d.append(2); d.append(3)
print(list(d), len(d), bool(d))
d.appendleft(0)
print(list(d))
d = deque((), 3)
for v in range(1, 5):
    d.appendleft(v)
print(list(d))

# Flag bit 0: a full deque raises instead, and nothing changes.
d = deque((), 2, 1)
d.append(1); d.append(2)
show(d.append, 3)
show(d.appendleft, 0)
print(list(d))
d.popleft()
d.appendleft('x')
print(list(d))
show(deque, [1, 2, 3], 2, 1)

# Empty deques.
e = deque((), 2)
print(list(e), len(e), bool(e))
show(e.pop)
show(e.popleft)
show(deque((), 0).pop)

# maxlen 0: nothing is kept (or, checked, nothing fits).
z = deque([1, 2], 0)
z.append(3); z.appendleft(4)
print(list(z), len(z))
show(deque((), 0, 1).append, 1)

# Both ends, extend, and the constructor's iterable.
d = deque('abc', 5)
d.appendleft('<'); d.extend(iter('de'))
print(list(d), d.pop(), d.popleft(), list(d))
d.extend([])
print(list(d))
print(list(deque(range(10), 3)), list(deque((x * x for x in range(4)), 10)))

# Subscripts by integer, counted from either end, across the ring's wrap.
d = deque((), 4)
for v in range(7):
    d.append(v)
print(list(d), d[0], d[1], d[-1], d[-4])
d[0] = 'first'
d[-1] = 'last'
print(list(d))
show(lambda: d[4])
show(lambda: d[-5])
show(lambda: d[1:2])
show(lambda: d['0'])
def delete():
    del d[0]
show(delete)

# Iteration from the left, reversed() through len and subscripts, and a long
# stream through a small ring.
print(list(d), [x for x in d], list(reversed(d)))
r = deque((), 8)
total = 0
for i in range(10000):
    r.append(i)
    if len(r) == 8:
        total += r.popleft()
print(total, list(r), len(r))

# A deque used as a queue and as a stack.
q = deque((), 100)
for i in range(5):
    q.append(i)
print([q.popleft() for _ in range(3)], [q.pop() for _ in range(2)], len(q))

# Constructor arguments.
show(deque, ())
show(deque, (), -1)
show(deque, (), 'x')
show(deque, 5, 2)
show(deque, (), 2, 0, 0)
show(lambda: deque((), maxlen=2))

# A ring too large for the address space is refused, not allocated short.
show(deque, (), 1073741823)
show(deque, (), 536870911)
