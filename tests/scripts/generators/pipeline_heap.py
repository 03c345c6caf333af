# A pipeline of a million items through generators, yield from and the lazy
# iterator builtins runs in constant heap: after a collection, the memory in
# use is the same at every checkpoint, whatever number of items has passed.
import gc

def source(n):
    i = 0
    while i < n:
        yield i
        i += 1

def scale(it, k):
    for x in it:
        yield x * k

def delegate(it):
    return (yield from it)

N = 1000000
pipeline = enumerate(zip(map(lambda a: a + 1, delegate(scale(source(N), 3))),
                         filter(None, reversed(range(1, N + 1)))))
gc.collect()
start = gc.mem_alloc()
samples = []
check = 0
count = 0
for i, (a, b) in pipeline:
    check = (check + a - b) & 0xffff
    count += 1
    if count & 0x1ffff == 0:
        gc.collect()
        samples.append(gc.mem_alloc())
gc.collect()
samples.append(gc.mem_alloc())
print(count, i, check, len(samples))
# A little slack for the checkpoint list itself and a loose object or two.
print('growth within slack:', max(samples) - start <= 256, max(samples) - min(samples) <= 256)
