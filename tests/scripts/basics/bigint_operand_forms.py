# Products, quotients, remainders and text of big integers in every operand
# form the arithmetic takes: lengths of one, two and many 16-bit digits, odd
# and even digit counts (the product and division work on pairs of digits),
# the long operand on either side, both signs, and small integers against
# big ones. Each result is checked against a second way of computing it.
def digits_of(n):
    # An odd-length and an even-length number of n digits each way.
    return [(1 << (16 * n)) - 1, (1 << (16 * n - 1)) + 12345, 0x1234 << (16 * (n - 1))]


lengths = [1, 2, 3, 5, 6, 7, 8, 13, 40]
ops = []
for la in lengths:
    for lb in lengths:
        for a in digits_of(la):
            for b in digits_of(lb):
                ops.append((a, b))

bad = 0
count = 0
for a, b in ops:
    for sa, sb in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
        x = sa * a
        y = sb * b
        p = x * y
        # The product read back: divides exactly by either factor.
        if p // y != x or p % y != 0 or p // x != y:
            bad += 1
        q, r = divmod(x, y)
        if q * y + r != x or (r != 0 and (r < 0) != (y < 0)) or abs(r) >= abs(y):
            bad += 1
        count += 1
print("products and quotients", count, "wrong", bad)

# Text: through str and back, and against a digit-by-digit conversion.
def by_digits(n):
    s = ""
    m = abs(n)
    while m:
        m, d = divmod(m, 10)
        s = "0123456789"[d] + s
    return ("-" if n < 0 else "") + (s or "0")


texts = 0
for n in [0, 9, 10, 99999, 10 ** 9 - 1, 10 ** 9, 10 ** 9 + 1, 2 ** 32, 2 ** 64 - 1, 10 ** 18, 10 ** 40 + 7,
          3 ** 200, -(7 ** 150), 2 ** 1000 + 1, 10 ** 300 - 1]:
    s = str(n)
    if s != by_digits(n) or int(s) != n:
        print("text wrong", n)
    texts += 1
print("texts", texts)
print(str(3 ** 100), str(-(2 ** 200)), str(10 ** 45 // 7))
print(hex(5 ** 60), oct(-(3 ** 40)), bin(2 ** 70 + 5))
print(12345678901234567890 * 3, 3 * 12345678901234567890, (2 ** 100) * 7, 7 * -(2 ** 100))

# Sums and differences (by pairs of digits) over the same operands, with
# carries and borrows running through all-ones digits, checked by a checksum
# against CPython's and by undoing each one.
sums = 0
undo = 0
for a, b in ops:
    for x, y in ((a, b), (-a, b), (a, -b), (a + 1, b), (a, b - 1)):
        s = x + y
        d = x - y
        sums += s % 1000003 + d % 999983 + (s ^ d) % 65521
        if s - y != x or d + y != x or -d != y - x:
            undo += 1
        t = x
        t += y
        t -= x
        if t != y:
            undo += 1
print("sums", sums, "wrong", undo)
