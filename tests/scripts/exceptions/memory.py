# Running out of heap raises MemoryError, which can be caught; with the heap
# completely full, exceptions are still created (perhaps without their
# message or traceback) and the program goes on once memory is released.
import gc

try:
    big = bytearray(100000000)
except MemoryError as e:
    print("MemoryError:", e)


def fill():
    # Ever smaller pieces until not even one block is left.
    hold = []
    size = 1 << 16
    while size:
        try:
            while True:
                hold = [hold, bytearray(size)]
        except MemoryError:
            size //= 2
    return hold


def exhausted(results, lookup):
    # Nothing here allocates except the exceptions themselves.
    hold = fill()
    i = 0
    while i < len(results):
        try:
            raise ValueError("no room for this message")
        except ValueError as e:
            # The shared emergency record may stand in, without arguments.
            results[i] = len(e.args) <= 1
        i += 1
        try:
            lookup[1]
        except KeyError:
            results[i] = True
        i += 1
        try:
            bytearray(64)
        except MemoryError:
            results[i] = True
        i += 1
    return hold


results = [False] * 9
exhausted(results, {})
gc.collect()
print(results)
print([i * i for i in range(5)], "working again")
