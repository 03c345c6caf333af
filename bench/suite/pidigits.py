# Digits of pi by an unbounded spigot: a linear fractional transformation
# held in four big integers, composed with the next term of the series and
# asked for its next digit (big-integer products and floor division).
try:
    N = int(input())  # digits
except EOFError:
    N = 6000


def digits(count):
    q, r, t, k = 1, 0, 1, 1
    out = []
    while len(out) < count:
        # The next term: k, 4k + 2, 0, 2k + 1.
        q, r, t = q * k, (2 * q + r) * (2 * k + 1), t * (2 * k + 1)
        k += 1
        if q > r:
            continue
        d = (3 * q + r) // t
        if d == (4 * q + r) // t:
            out.append(d)
            q, r = 10 * q, 10 * (r - d * t)
    return out


ds = digits(N)
text = "".join(str(d) for d in ds)
print("checksum", sum(ds), text[:12], text[-12:])
