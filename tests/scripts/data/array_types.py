# array, bytearray and memoryview: typecodes and their ranges, growth,
# slices, operators and views that follow the storage they look at.
from array import array


def setitem(o, i, v):
    o[i] = v


def delitem(o, i):
    del o[i]


def attempt(f, *args):
    try:
        r = f(*args)
        print("ok", r)
    except Exception as e:
        print(type(e).__name__, e)


# Every typecode at the edges of its range, and one step past them.
EDGES = [("b", -128, 127), ("B", 0, 255), ("h", -32768, 32767), ("H", 0, 65535),
         ("i", -2**31, 2**31 - 1), ("l", -2**31, 2**31 - 1), ("I", 0, 2**32 - 1), ("L", 0, 2**32 - 1),
         ("q", -2**63, 2**63 - 1), ("Q", 0, 2**64 - 1)]
for tc, lo, hi in EDGES:
    a = array(tc, [lo, hi, 0])
    print(tc, a[0] == lo, a[1] == hi, len(a), len(bytes(a)))
    attempt(array, tc, [lo - 1])
    attempt(array, tc, [hi + 1])
attempt(array, "I", [2**32])
print(array("f", [1.5, -0.25]), array("d", [0.5]), array("e", [1.0, 65504.0, 65520.0, 2.0 ** -24]))
print(array("f"), array("B", b"\x01\x02"), array("h", b"\x01\x00\x02\x00"))
for tc in ["x", "z", "", "\x01", 5]:
    attempt(array, tc)
attempt(array, "h", b"\x01")
attempt(array, "h", [1, "a"])
print(array("hello"[0].replace("h", "H"), (x * 3 for x in range(4))))

# A failed append leaves nothing behind; extend takes buffers as raw bytes.
a = array("h", [1])
attempt(a.append, 70000)
print(a)
a.extend(array("h", [2, 3]))
a.extend(a)
a.extend(memoryview(a)[1:3])
print(a)
attempt(a.extend, b"\x01\x02\x03")
a.extend(range(3))
print(a)

# Slices: reading, growing, shrinking, from the array itself.
b = bytearray(b"abc")
b[1:2] = b"XY"
print(b)
b[0:3] = b""
print(b)
b[:] = b
print(b)
b[1:1] = memoryview(b)[0:2]
print(b)
del b[0:2]
print(b)
a = array("h", [1, 2, 3, 4])
print(a[1:3], a[5:], a[-1])
a[1:3] = array("H", [9, 9, 9])
print(a)
a[0:0] = a
print(a)
attempt(setitem, a, slice(0, 1), array("i", [1]))
attempt(setitem, a, slice(0, 1), b"\x01\x00")
attempt(setitem, a, slice(0, 1), [1])
attempt(lambda o, i: o[i], a, slice(0, 4, 2))
attempt(lambda o, i: o[i], a, 10)
attempt(delitem, a, 0)

# Operators.
print(array("h", [1]) + b"\x02\x00", bytearray(b"a") + "b", bytearray(b"a") + memoryview(b"bc"))
attempt(lambda: array("h", [1]) + b"\x02")
x = bytearray(b"ab")
x += b"cd"
x *= 2
print(x, x * 0, 2 * bytearray(b"z"), array("i", [7]) * 3)
print(bytearray(b"abc") == b"abc", bytearray(b"abc") < b"abd", array("B", [1, 2]) == bytearray(b"\x01\x02"))
print(array("H", [256]) < array("H", [1]), array("h", [1, 2]) == array("H", [1, 2]), bytearray(b"a") == 3)
attempt(lambda: array("h", [1]) < array("h", [2]))
attempt(lambda: array("f", [1]) == array("f", [1]))
attempt(lambda: array("h", [1]) == array("i", [1]))
print(b"bc" in bytearray(b"abcd"), b"x" in bytearray(b"abcd"), b"a" in array("B", [97]))
attempt(lambda: 1 in bytearray(b"\x01"))

# memoryview: read-only and writable views, casts, windows, hex.
attempt(setitem, memoryview(b"abc"), 0, 1)
m = memoryview(bytearray(4)).cast("H")
print(len(m), m[1])
m[1] = 513
print(bytes(m.cast("B")), m.hex(), memoryview(b"\x01\xab").hex("-"))
attempt(setitem, m, 0, 70000)
attempt(memoryview(b"abc").cast, "H")
v = memoryview(b"abcdef")[1:5]
print(bytes(v), bytes(v[1:3]), bytes(memoryview(v)), bytes(v[0:2].cast("H").cast("B")), v[1:3].cast("H")[0], list(v[0:2]))
w = memoryview(bytearray(b"0123456789"))
w[2:4] = b"ab"
attempt(setitem, w, slice(0, 2), b"abc")
print(bytes(w), w[-1])
attempt(lambda: w + b"x")
attempt(memoryview, 5)
attempt(memoryview)

# A view follows the storage of the array it looks at, however it moves,
# and refuses to reach past its end once the array has shrunk.
ba = bytearray(b"hello")
mv = memoryview(ba)[1:4]
ba.extend(b" world" * 40)
print(bytes(mv))
mv[0] = ord("E")
print(ba[:5])
ba[2:] = b""
attempt(bytes, mv)
attempt(lambda o, i: o[i], mv, 0)
ba.extend(b"LLO")
print(bytes(mv))
h = array("h", [1, 2, 3])
hv = memoryview(h)
for i in range(20):
    h.append(i)
print(hv[0], hv[2], len(hv), list(hv))
