# Views share memory with the array they come from, as numpy's do; copies
# do not. The buffer protocol, iteration, truth and conversions.
import array
from ulab import numpy as np

a = np.arange(12, dtype=np.int16).reshape(3, 4)
views = [
    ("row", a[1]),
    ("column", a[:, 2]),
    ("step", a[::2, ::-1]),
    ("T", a.T),
    ("reshape", a.reshape(4, 3)),
    ("ravel", a.ravel()),
    ("flip", np.flip(a, axis=1)),
    ("newaxis", a[None, :, 1]),
    ("ellipsis", a[..., 0]),
    ("squeeze", a[:1].squeeze()),
]
copies = [
    ("flatten", a.flatten()),
    ("copy", a.copy()),
    ("astype", a.astype(np.int16)),
    ("fancy", a[[0, 1]]),
    ("mask", a[a > 3]),
    ("T.reshape", a.T.reshape(12)),
]
a[1, 2] = -1
for name, v in views:
    print("view", name, v.shape, -1 in v)
for name, v in copies:
    print("copy", name, v.shape, -1 in v)
print(a.T.strides, a[::2, ::-1].strides, a.T.reshape(2, 6).strides)

# Assignments through views, with broadcasting, and overlapping ones.
b = np.zeros((3, 4), dtype=np.uint8)
b[:, 1::2] = [7, 9]
b.T[0] = 3
b[b == 0] = 1
print(b)
c = np.arange(6)
c[1:] = c[:-1]
print(c)
c = np.arange(6)
c[::-1] += c
print(c)
c = np.arange(6)
c[2:] *= c[:-2]
print(c)

# The buffer protocol: C-ordered arrays only, writable unless read-only.
m = memoryview(a)
print(len(bytes(a)), m[0], len(m), bytes(np.array([1, 2], dtype=np.uint16)))
try:
    memoryview(a.T)
except TypeError as e:
    print("TypeError", e)
print(np.array(array.array("h", [1, -2, 3])), np.array(bytearray(b"\x01\xff")), np.array(array.array("i", [70000])))
buf = bytearray(4)
w = np.frombuffer(buf, dtype=np.int8)
w += 3
print(buf, np.frombuffer(b"\x01\x02\x03\x04", dtype=np.int16, count=1, offset=2))
ro = np.frombuffer(b"\x00\x01\x02\x03\x04", dtype=np.int16, offset=1)
print(ro, ro.dtype)

# Iteration, length, truth, numbers.
for row in a[:2]:
    print(row, len(row))
print(list(np.array([1, 2], dtype=np.uint8)), bool(np.array([0])), bool(np.array([])), float(np.array(2.5)),
      int(np.array(7, dtype=np.int16)), 3 in a, 30 in a, a.size, a.ndim, a.itemsize, a.nbytes)
print(np.array(2.5) * 2, 1.5 * np.array([2.0]), np.array([1, 2]).tolist(), a[0].tolist(), a.item(5), a.item(1, 2))
a.shape = (2, 6)
print(a)
