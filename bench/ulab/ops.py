# One benchmark of the array module or of the same work in plain Python,
# chosen by CASE and repeated REPS times. bench/ulab.sh sets both and
# subtracts a run of one repetition, so set-up costs cancel; on the board
# (bench/ulab_qemu.py) the nanoseconds the loop takes are printed, which
# under QEMU's instruction counting are its instructions.
import math
from ulab import numpy as np

CASE = "add"
REPS = 1
N = 1024

def py_fft(re, im):
    # Iterative radix-2, in place on two lists.
    n = len(re)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j ^= bit
        if i < j:
            re[i], re[j] = re[j], re[i]
            im[i], im[j] = im[j], im[i]
    size = 2
    while size <= n:
        half = size >> 1
        step = -2 * math.pi / size
        for k in range(half):
            wr = math.cos(step * k)
            wi = math.sin(step * k)
            for s in range(k, n, size):
                t = s + half
                xr = re[t] * wr - im[t] * wi
                xi = re[t] * wi + im[t] * wr
                re[t] = re[s] - xr
                im[t] = im[s] - xi
                re[s] += xr
                im[s] += xi
        size <<= 1


def py_std(xs):
    mean = sum(xs) / len(xs)
    return math.sqrt(sum((x - mean) * (x - mean) for x in xs) / len(xs))


def py_dot(p, q):
    n = len(p)
    out = [[0.0] * n for _ in range(n)]
    for i in range(n):
        row = p[i]
        orow = out[i]
        for k in range(n):
            x = row[k]
            qk = q[k]
            for j in range(n):
                orow[j] += x * qk[j]
    return out


# Each case makes only its own data (other live data would make every
# collection slower), then returns the operation to repeat.
def floats(n=N, lo=-3.0, hi=3.0):
    return np.linspace(lo, hi, n)


def shuffled():
    # Values in no order (sorted input is the worst case of list.sort).
    return np.sin(np.arange(N) * 1.7) * 1000


def case_fn(case):
    if case == "add":
        a, b = floats(), floats(lo=1.0)
        return lambda: a + b
    if case == "muladd":
        a, b = floats(), floats(lo=1.0)
        return lambda: a * b + 1.5
    if case == "add_uint8":
        u, v = np.arange(N, dtype=np.uint8), np.ones(N, dtype=np.uint8)
        return lambda: u + v
    if case == "add_strided":
        w = floats(2 * N)
        return lambda: w[::2] + w[1::2]
    if case == "iadd":
        a, b = floats(), floats(lo=1.0)

        def f():
            nonlocal a
            a += b
        return f
    if case == "sort":
        a = shuffled()
        return lambda: np.sort(a)
    if case in ("sin", "sum", "max", "std"):
        a = floats()
        fn = getattr(np, case)
        return lambda: fn(a)
    if case == "dot64":
        m = floats(64 * 64).reshape(64, 64)
        return lambda: np.dot(m, m)
    if case == "fft1024":
        x = np.sin(np.arange(N) * 0.1)
        return lambda: np.fft.fft(x)
    la, lb = floats().tolist(), floats(lo=1.0).tolist()
    if case == "py_add":
        return lambda: [p + q for p, q in zip(la, lb)]
    if case == "py_muladd":
        return lambda: [p * q + 1.5 for p, q in zip(la, lb)]
    if case == "py_sin":
        return lambda: [math.sin(p) for p in la]
    if case == "py_sum":
        return lambda: sum(la)
    if case == "py_max":
        return lambda: max(la)
    if case == "py_std":
        return lambda: py_std(la)
    if case == "py_sort":
        ls = shuffled().tolist()
        return lambda: sorted(ls)
    if case == "py_dot64":
        lm = floats(64 * 64).reshape(64, 64).tolist()
        return lambda: py_dot(lm, lm)
    if case == "py_fft1024":
        lx = np.sin(np.arange(N) * 0.1).tolist()
        return lambda: py_fft(lx[:], [0.0] * N)
    raise ValueError(case)


fn = case_fn(CASE)
try:
    from time import monotonic_ns
except ImportError:
    # The interpreter core alone (callgrind counts the instructions).
    def monotonic_ns():
        return 0
t0 = monotonic_ns()
for _ in range(REPS):
    fn()
print(CASE, monotonic_ns() - t0)
