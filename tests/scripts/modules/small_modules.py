# rainbowio, warnings, errno, __future__ and random's argument errors.
import errno
import random
import rainbowio
import warnings
from __future__ import annotations, division

# The wheel: ramps between red, green and blue with period 256; positions
# that are not finite are black.
print([hex(rainbowio.colorwheel(p)) for p in (0, 85, 170, 256, -1, 255, 42.5, 127.5, 1e30, -1e-10)])
print(rainbowio.colorwheel(-1) == rainbowio.colorwheel(255), rainbowio.colorwheel(True))
print([rainbowio.colorwheel(p) for p in (float('inf'), float('-inf'), float('nan'))])

# Warnings print by default, raise after "error", vanish after "ignore".
warnings.warn("careful")
warnings.warn("future", FutureWarning)
warnings.warn(message="kw", category=FutureWarning)
for args in (("x", int), ("x", 5), ("x", FutureWarning()), (5,)):
    try:
        warnings.warn(*args)
    except TypeError as e:
        print("TypeError:", e)
for action in ("default", "module", 3):
    try:
        warnings.simplefilter(action)
    except (ValueError, TypeError) as e:
        print(type(e).__name__, e.args)
warnings.simplefilter("error")
try:
    warnings.warn("x", FutureWarning)
except FutureWarning as e:
    print("raised", type(e).__name__, e.args)
warnings.simplefilter("ignore")
warnings.warn("not shown")
warnings.simplefilter("always")
warnings.warn("shown")

# Error numbers: names, the dictionary, and the texts OSError prints.
print(errno.ENOENT, errno.EAGAIN, errno.EINPROGRESS, len(errno.errorcode), errno.errorcode[errno.ETIMEDOUT])
for n in (1, 2, 5, 11, 13, 17, 19, 22, 28, 30, 95, 99):
    print(OSError(n))
print(OSError(2, "x"), OSError(2).strerror, OSError(11).strerror, repr(OSError(99).strerror))

print(annotations, division)

# random: argument errors, and the edge ranges.
def fails(f, *a):
    try:
        f(*a)
    except Exception as e:
        print(type(e).__name__, e.args)
fails(random.randrange, 5, 5)
fails(random.randrange, 0)
fails(random.randrange, 0, 10, -1)
fails(random.randrange, 0, 10, 0)
fails(random.randrange, 2**40)
fails(random.randint, 6, 5)
fails(random.randint, 0, 2**31 - 1)
fails(random.getrandbits, 33)
fails(random.getrandbits, -1)
fails(random.choice, [])
fails(random.choice, "")
fails(random.seed)
random.seed(27)
print(random.randint(5, 5), random.getrandbits(0), random.randrange(10, 0, -3) in (10, 7, 4, 1))
print(all(0.0 <= random.random() < 1.0 for _ in range(200)), all(2 >= random.uniform(2, -1) >= -1 for _ in range(200)))
print(all(-2**31 <= random.randrange(-2**31, 2**31 - 1) < 2**31 - 1 for _ in range(200)))
print(all(random.getrandbits(32) >= 0 for _ in range(50)), random.choice((None,)))
