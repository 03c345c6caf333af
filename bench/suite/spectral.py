# Spectral norm: the largest singular value of the infinite matrix
# a(i, j) = 1 / ((i + j)(i + j + 1) / 2 + i + 1), cut to n by n, by the
# power method on A-transpose A (floats, list comprehensions, zip).
try:
    N = int(input())
except EOFError:
    N = 500


def a(i, j):
    ij = i + j
    return 1.0 / (ij * (ij + 1) // 2 + i + 1)


def mul_av(v, n):
    return [sum(a(i, j) * vj for j, vj in enumerate(v)) for i in range(n)]


def mul_atv(v, n):
    return [sum(a(j, i) * vj for j, vj in enumerate(v)) for i in range(n)]


def mul_atav(v, n):
    return mul_atv(mul_av(v, n), n)


u = [1.0] * N
for _ in range(10):
    v = mul_atav(u, N)
    u = mul_atav(v, N)
vbv = 0.0
vv = 0.0
for ue, ve in zip(u, v):
    vbv += ue * ve
    vv += ve * ve
print("checksum %.4f" % ((vbv / vv) ** 0.5))
