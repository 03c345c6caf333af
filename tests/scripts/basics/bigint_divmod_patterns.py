# Floor division, remainder and text of big integers built from the digit
# patterns that exercise a long division's corner cases: runs of all-ones and
# top-bit-only 16-bit digits (quotient estimates one or two too big, the
# rare add-back), zeros inside, divisors of one to many digits with odd and
# even counts, both signs. The results are summed into checksums that are
# compared with CPython's.
PATTERNS = [0, 1, 0x7FFF, 0x8000, 0xFFFF, 0xFFFE, 0x0001, 0x1234]

seed = 12345


def rand(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed % n


def number(digits):
    x = 0
    for _ in range(digits):
        x = x << 16 | PATTERNS[rand(len(PATTERNS))]
    # A non-zero top digit, so the digit count is exact.
    return x | (PATTERNS[1 + rand(len(PATTERNS) - 1)] << (16 * digits))


sums = [0, 0, 0, 0]
for nd in range(1, 14):
    for dd in range(1, 9):
        for _ in range(6):
            a = number(nd)
            b = number(dd)
            for sa, sb in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
                x, y = sa * a, sb * b
                q, r = divmod(x, y)
                sums[0] += q % 1000003 + r % 999983
                sums[1] += (x // y) ^ (x % y)
                sums[2] += len(str(q)) + int(str(r)[-6:]) * sb
                if (q * y + r != x) or (r != 0 and (r < 0) != (y < 0)):
                    print("wrong", x, y)
print("divisions", sums[0], sums[1] % 10 ** 12, sums[2])

# Known hard cases: a dividend whose top limb equals the divisor's, a
# quotient estimate two too big, and the add-back step.
cases = [
    (0x7FFFFFFF800000010000000000000000, 0x800000008000000200000005),
    (0xFFFFFFFFFFFFFFFFFFFFFFFF, 0xFFFFFFFF00000001),
    (0x80000000000000000000000000000000, 0x8000000000000001),
    ((1 << 192) - 1, (1 << 96) - 1),
    (0x0000800000000000000000000003 << 64, 0x200000000000000000000001),
    ((1 << 130) + 1, (1 << 65) + 1),
]
for x, y in cases:
    print(divmod(x, y), divmod(-x, y)[1], x // -y)

# Text in every base of numbers around the conversion's 10^9 and 2^32 steps.
for n in [10 ** 9 - 1, 10 ** 9, 10 ** 18 - 1, 10 ** 18, 10 ** 27 + 10 ** 9, 2 ** 32 - 1, 2 ** 32,
          2 ** 64, 3 ** 300, -(10 ** 100 + 1)]:
    print(str(n), "{:o} {:,} {:_x}".format(n, n, n), "%d %x" % (n, n), f"{n:>40}")

# Quotient alone, remainder alone and both, for magnitudes below, equal to
# and just above the divisor, one- and two-digit divisors and long ones.
for a in (7, 65537, 1 << 40, (1 << 95) + 3):
    for x, y in ((a, a), (a - 1, a), (a + 1, a), (3 * a + 2, a)):
        row = []
        for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
            row.append((sx * x // (sy * y), sx * x % (sy * y), divmod(sx * x, sy * y)))
        print(row)
