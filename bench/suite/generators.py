# Generator pipelines, generator expressions and yield from.
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 7
for _round in range(REPEAT):
    def count(n):
        i = 0
        while i < n:
            yield i
            i += 1


    def squares(src):
        for x in src:
            yield x * x


    def evens(src):
        for x in src:
            if x % 2 == 0:
                yield x


    def chain(*srcs):
        for s in srcs:
            yield from s


    def window(src, n):
        buf = []
        for x in src:
            buf.append(x)
            if len(buf) == n:
                yield sum(buf)
                buf.pop(0)


    total = 0
    for x in evens(squares(count(400000))):
        total = (total + x) & 0xFFFFFFF
    total += sum(x for x in range(400000) if x % 3 == 0)
    for x in chain(count(100000), squares(count(100000))):
        total ^= x
    for x in window(count(100000), 4):
        total = (total + x) & 0xFFFFFFF
print("checksum", total & 0xFFFFFFF)
