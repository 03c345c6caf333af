# Integer results wider than the element types: an array's are floats that
# do not wrap (numpy's int32 and uint32 would), a number's are exact while
# they fit 32 bits. Functions and operators given a 0-d array answer with a
# number, and the creation functions take their arguments by keyword too.
from ulab import numpy as np

u = np.array([65535, 3], dtype=np.uint16)
s = np.array([-32768, 5], dtype=np.int16)
for name, r in [
    ("u * 70000", u * 70000),
    ("u * -40000", u * -40000),
    ("-40000 * u", -40000 * u),
    ("u - 70000", u - 70000),
    ("u + 2000000000", u + 2000000000),
    ("u * s", u * s),
    ("s * 32767", s * 32767),
    ("u // -40000", u // -40000),
]:
    print(name, r, r.dtype)

z = np.array(58203, dtype=np.uint16)
for name, r in [
    ("z * -40000", z * -40000),
    ("z * 70000", z * 70000),
    ("z - 70000", z - 70000),
    ("70000 - z", 70000 - z),
    ("z // -7", z // -7),
    ("z % -7", z % -7),
    ("z * 40000", z * 40000),
]:
    print(name, repr(r))

for name, r in [
    ("-z8", -np.array(5, dtype=np.int8)),
    ("~true", ~np.array(True)),
    ("abs", abs(np.array(-2.5))),
    ("sin", np.sin(np.array(0.0))),
    ("isnan", np.isnan(np.array(1.0))),
    ("absolute", np.absolute(np.array(-3, dtype=np.int16))),
    ("sin 1-d", np.sin(np.array([0.0]))),
]:
    print(name, repr(r))

a = np.arange(6, dtype=np.int16).reshape(2, 3)
print(np.zeros_like(a, dtype=np.uint8), np.full_like(a, fill_value=7.9), np.ones_like(a, dtype=np.float))
print(np.empty_like(a, dtype=np.int8).dtype, np.asarray([1, 2], dtype=np.uint16), np.asarray(a) is a)
print(np.arange(start=1, stop=7, step=2), np.linspace(start=0, stop=1, num=3), np.full(shape=2, fill_value=4))
print(np.roll(a, shift=1, axis=1), a[None].squeeze(axis=0).shape, np.array([1.25, -2.75]).round(decimals=1))
try:
    np.full_like(a, "x")
except TypeError as e:
    print("TypeError", e)
try:
    np.roll(a)
except TypeError as e:
    print("TypeError", e)
