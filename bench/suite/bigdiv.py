# Big integers with division and text: pi to many digits by Machin's
# formula (series of big integers divided by small ones), factorials turned
# into text and read back, greatest common divisors and modular work.
try:
    N = int(input())  # rounds
except EOFError:
    N = 480
DIGITS = 1500


def arctan_inv(x, unity):
    # arctan(1/x) * unity, by the series 1/x - 1/(3x^3) + ...
    total = term = unity // x
    x2 = x * x
    n = 1
    sign = -1
    while term:
        term //= x2
        n += 2
        total += sign * (term // n)
        sign = -sign
    return total


def pi_digits(digits):
    unity = 10 ** (digits + 10)
    pi = 4 * (4 * arctan_inv(5, unity) - arctan_inv(239, unity))
    return str(pi // 10 ** 10)


def gcd(a, b):
    while b:
        a, b = b, a % b
    return a


total = 0
for rnd in range(N):
    text = pi_digits(DIGITS + rnd)
    total += sum(int(c) for c in text[-200:]) + len(text)
    f = 1
    for i in range(2, 500 + rnd):
        f *= i
    s = str(f)
    total += len(s) + int(s[:8]) + int(s[-20:].rstrip("0") or "0") % 1000
    back = int(s)
    total += (back == f) + back % 1000003
    a = 3 ** (700 + rnd) + 1
    b = 2 ** (600 + rnd) + 3
    for i in range(20):
        total += gcd(a + i, b) % 1000 + divmod(a, b + i)[1] % 997
        total += len(hex(a // (b + i)))
print("checksum", total, text[:10], text[-10:])
