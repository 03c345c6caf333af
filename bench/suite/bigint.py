# Big integers: factorials, powers, division, modular arithmetic, and
# conversion to and from text.
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 20
for _round in range(REPEAT):
    def fact(n):
        r = 1
        for i in range(2, n + 1):
            r *= i
        return r


    total = 0
    f = fact(1200)
    total += len(str(f))
    for i in range(1, 900):
        x = f // (i * 7919 + 1)
        total += x % 1000003
    a = 3 ** 500
    b = 7 ** 300
    for i in range(1500):
        c = (a * b + i) % (b - i)
        total += c & 0xFFFF
        total += (a >> (i % 200)) & 0xFF
    s = str(2 ** 2000)
    total += sum(int(ch) for ch in s)
    total += int(s[:300]) % 99991
    fib_a, fib_b = 0, 1
    for i in range(6000):
        fib_a, fib_b = fib_b, fib_a + fib_b
    total += fib_a % 1000000007
print("checksum", total)
