# Integer arithmetic of the kind number-crunching scripts do: factorials
# and binomials, Fibonacci by doubling, gcd and modular inverses, a prime
# sieve, digit sums, base conversion both ways, bit tricks, two's
# complement bytes, and the signs of floor division and modulo, across
# the small/big integer boundary.
def factorial(n):
    r = 1
    for k in range(2, n + 1):
        r *= k
    return r


def binomial(n, k):
    return factorial(n) // (factorial(k) * factorial(n - k))


print(factorial(20), factorial(30), binomial(50, 25), binomial(100, 3), len(str(factorial(100))))
print(sum(int(d) for d in str(factorial(50))), str(2 ** 100)[:10], 2 ** 64 - 1, -2 ** 63, (-2) ** 63)


def fib_pair(n):
    # (F(n), F(n+1)) by doubling.
    if n == 0:
        return 0, 1
    a, b = fib_pair(n // 2)
    c = a * (2 * b - a)
    d = a * a + b * b
    return (d, c + d) if n % 2 else (c, d)


print(fib_pair(10)[0], fib_pair(100)[0], fib_pair(300)[0] % 1000000007)


def gcd(a, b):
    while b:
        a, b = b, a % b
    return abs(a)


def egcd(a, b):
    # Iterative: the board's Python stack holds a few dozen frames, fewer
    # than the recursive form needs for 60-bit numbers.
    x0, x1, y0, y1 = 1, 0, 0, 1
    while b:
        q, a, b = a // b, b, a % b
        x0, x1 = x1, x0 - q * x1
        y0, y1 = y1, y0 - q * y1
    return a, x0, y0


def modinv(a, m):
    g, x, _ = egcd(a, m)
    if g != 1:
        raise ValueError('no inverse')
    return x % m


print(gcd(2 ** 40, 6 ** 20), gcd(-12, 18), gcd(0, 5), modinv(3, 11), modinv(10 ** 18 + 7, 2 ** 61 - 1))
try:
    modinv(6, 9)
except ValueError as e:
    print(e)
print(pow(3, 200) % 1000, pow(2, 10), pow(-2, 3), pow(7, 0), 3 ** 40, (10 ** 30) // (10 ** 15 + 1))


def sieve(n):
    flags = [True] * (n + 1)
    flags[0] = flags[1] = False
    for i in range(2, int(n ** 0.5) + 1):
        if flags[i]:
            for j in range(i * i, n + 1, i):
                flags[j] = False
    return [i for i, f in enumerate(flags) if f]


primes = sieve(200)
print(len(primes), primes[:10], primes[-3:], sum(primes))


def to_base(n, base):
    digits = '0123456789abcdefghijklmnopqrstuvwxyz'
    if n == 0:
        return '0'
    sign = '-' if n < 0 else ''
    n = abs(n)
    out = ''
    while n:
        n, r = divmod(n, base)
        out = digits[r] + out
    return sign + out


for n in (0, 255, -255, 2 ** 70 + 5, 10 ** 20):
    print(to_base(n, 2)[-12:], to_base(n, 16), to_base(n, 36), int(to_base(n, 36), 36) == n, hex(n), oct(n)[-6:])
print(int('ff', 16), int('-0b101', 0), int('0o777', 0), int('z', 36), int(' 42 '), int('1_000_000'), bin(-6))

# Floor division and modulo keep Python's signs, small and big alike.
for a in (7, -7, 2 ** 65 + 3, -(2 ** 65 + 3)):
    for b in (2, -2, 10 ** 9 + 7, -(2 ** 33)):
        q, r = divmod(a, b)
        assert q * b + r == a and (r == 0 or (r < 0) == (b < 0)), (a, b)
        print(a // b, a % b, end='; ')
    print()

# Bits: counting, masks, shifts across the word size.
def popcount(n):
    c = 0
    while n:
        n &= n - 1
        c += 1
    return c


print([popcount(n) for n in (0, 1, 255, 2 ** 64 - 1, 2 ** 100)], 1 << 31, 1 << 62, (1 << 100) >> 98, -1 >> 5)
print(0xFFFF & 0x0F0F, 0xF0 | 0x0F, 0b1100 ^ 0b1010, ~0, ~2 ** 40, (2 ** 40) & (2 ** 40 - 1), -(2 ** 40) & 0xFF)
print((1024).to_bytes(2, 'little'), (1024).to_bytes(4, 'big'), (-1).to_bytes(2, 'big', signed=True))
print(int.from_bytes(b'\x01\x00', 'big'), int.from_bytes(b'\xff' * 8, 'little'), int.from_bytes(b'\x00\x80', 'little'))
for v in (255, 2 ** 31, -2 ** 31, 2 ** 64):
    try:
        print(v.to_bytes(4, 'big', signed=True))
    except OverflowError:
        print('OverflowError for', v)
x = 2 ** 30 - 1
print(x + 1, x * 2, -x - 2, (x + 1) - 1 == x, abs(-2 ** 30), -(-2 ** 30), hash(7) == hash(7), 10 ** 18 // 7)
total = 0
for i in range(1, 101):
    total += i ** 3
print(total, total == (100 * 101 // 2) ** 2, max(10 ** 20, -5, 3), min(-10 ** 20, 5), sum(range(10 ** 5)))
