# Calls and recursion: plain, default, keyword and star arguments.
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 8
for _round in range(REPEAT):
    def fib(n):
        if n < 2:
            return n
        return fib(n - 1) + fib(n - 2)


    def add3(a, b=2, c=3):
        return a + b + c


    def kw(x, *, scale=1, shift=0):
        return x * scale + shift


    def star(*args):
        return len(args)


    def ack(m, n):
        while m:
            if n == 0:
                n = 1
            else:
                n = ack(m, n - 1)
            m -= 1
        return n + 1


    total = fib(25)
    for i in range(150000):
        total += add3(i) + add3(i, 1) + add3(i, c=i) + kw(i, scale=2, shift=1) + star(i, i, i)
        total &= 0xFFFFFFF
    for i in range(300):
        total += ack(2, 9)
print("checksum", total)
