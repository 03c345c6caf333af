# Closures: counters with nonlocal state, function factories, lambdas
# captured in loops, decorators.
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 7
for _round in range(REPEAT):
    def counter(start):
        n = start

        def inc(step=1):
            nonlocal n
            n += step
            return n
        return inc


    def adder(k):
        return lambda x: x + k


    def twice(f):
        def g(x):
            return f(f(x))
        return g


    @twice
    def bump(x):
        return x * 3 + 1


    total = 0
    counters = [counter(i) for i in range(50)]
    for rnd in range(5000):
        for c in counters:
            total += c(rnd & 3)
        total &= 0xFFFFFFF
    adders = [adder(i) for i in range(100)]
    for i in range(4000):
        for a in adders:
            total = (total + a(i)) & 0xFFFFFFF
    for i in range(100000):
        total = (total + bump(i)) & 0xFFFFFFF
print("checksum", total)
