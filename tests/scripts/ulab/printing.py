# How arrays print: numpy's layout with the firmware's float text.
from ulab import numpy as np

cases = [
    np.array([1, 2.5, -3]),
    np.array([[1, 2], [3, 4]], dtype=np.int16),
    np.arange(24, dtype=np.uint8).reshape(2, 3, 4),
    np.array([True, False, True]),
    np.array([], dtype=np.int16),
    np.zeros((2, 0)),
    np.array(5.5),
    np.array([1e20, 1.5, -2e-5]),
    np.array([float("nan"), float("inf"), -float("inf"), 1]),
    np.array([100.0, 1.5, 2.25]),
    np.arange(40),
    np.arange(2000, dtype=np.int16),
    np.arange(1200).reshape(30, 40),
    np.array([-128, 0, 127], dtype=np.int8),
    np.eye(2, dtype=np.bool),
]
for a in cases:
    print(repr(a))
    print(a)
print(np.uint8, np.float, repr(np.float), np.int16.name, np.uint16.itemsize, np.float.char, np.bool.kind)
print([a.dtype == "uint8" for a in (np.zeros(1, dtype="B"), np.zeros(1))], np.zeros(1).dtype == float)
