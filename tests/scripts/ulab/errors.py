# Errors are numpy's: their classes and their messages.
from ulab import numpy as np
from ulab import scipy as spy
from ulab import utils

a = np.arange(6).reshape(2, 3)
ro = np.frombuffer(b"\x01\x02\x03\x04", dtype=np.uint8)


def setitem(x, i, v):
    x[i] = v


def iadd(x, y):
    x += y
    return x


checks = [
    "a + np.ones(4)",
    "np.ones((2, 3)) @ np.ones((2, 3))",
    "a.reshape(4, 2)",
    "a.reshape(-1, -1)",
    "a.sum(axis=2)",
    "np.sort(a, axis=-3)",
    "a[2]",
    "a[0, 0, 0]",
    "a[1.5]",
    "a[..., ...]",
    "a[np.array([True, False, True])]",
    "a[[0, 5]]",
    "setitem(ro, 0, 1)",
    "ro.fill(1)",
    "iadd(np.zeros(3, dtype=np.uint8), 1.5)",
    "iadd(np.zeros((2, 1)), np.ones((2, 2)))",
    "np.array([True]) - np.array([True])",
    "-np.array([True])",
    "np.ones(2) & np.ones(2)",
    "np.array([1, 2], dtype=np.int8) ** np.array([-1, 2], dtype=np.int8)",
    "np.zeros(3)[np.array([0.5])]",
    "np.linalg.inv(np.array([[1.0, 2.0], [2.0, 4.0]]))",
    "np.linalg.inv(np.ones((2, 3)))",
    "np.linalg.cholesky(np.array([[1.0, 2.0], [2.0, 1.0]]))",
    "np.linalg.eig(np.array([[1.0, 2.0], [0.0, 1.0]]))",
    "np.fft.fft(np.ones(6))",
    "np.min(np.zeros(0))",
    "np.argmax(np.zeros(0))",
    "np.array([[1, 2], [3]])",
    "np.zeros((2, 2, 2, 2, 2))",
    "np.zeros(-1)",
    "np.concatenate((np.ones((2, 2)), np.ones((3, 3))))",
    "np.concatenate((np.ones((2, 2)), np.ones(2)))",
    "np.frombuffer(b'abc', dtype=np.int16)",
    "np.frombuffer(b'abcd', offset=5)",
    "np.frombuffer(bytearray(5), dtype=np.int16, offset=1)",
    "np.zeros(2, dtype='int64')",
    "np.zeros(2, dtype=int)",
    "bool(np.ones(2))",
    "len(np.array(1.0))",
    "hash(np.ones(1))",
    "spy.optimize.bisect(lambda x: x * x + 1, 0, 1)",
    "spy.signal.sosfilt([[1, 0, 0, 2, 0, 0]], np.ones(3))",
    "spy.linalg.solve_triangular(np.zeros((2, 2)), np.ones(2))",
    "utils.from_int16_buffer(b'abc', count=2)",
    "np.diff(np.ones(3), n=-1)",
    "np.argsort(np.zeros(70000, dtype=np.uint8))",
    "np.array(['a'])",
]
for c in checks:
    try:
        r = eval(c)
        print(c, "->", r)
    except Exception as e:
        print(c, "->", type(e).__name__, e)

# AxisError is both a ValueError and an IndexError; LinAlgError an Exception.
for exc in (ValueError, IndexError):
    try:
        a.sum(axis=5)
    except exc:
        print("AxisError caught as", exc.__name__)
try:
    np.linalg.inv(np.zeros((2, 2)))
except np.linalg.LinAlgError as e:
    print("LinAlgError:", e)
# A frombuffer array on a bytearray follows its storage, and refuses a
# buffer grown away from under it.
b = bytearray(8)
v = np.frombuffer(b, dtype=np.uint16)
v[1] = 513
print(b)
b.extend(bytes(1000))
v[0] = 7
print(b[:4], v)
del b[4:]
try:
    print(v)
except ValueError as e:
    print("ValueError", e)
