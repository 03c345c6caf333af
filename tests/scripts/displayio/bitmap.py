# displayio.Bitmap: sizes, indexing, fill, dirty marking and deinit.
import displayio


def put(obj, index, value):
    obj[index] = value


def err(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


for vc in (1, 2, 3, 4, 5, 16, 17, 256, 257, 65536):
    print(vc, displayio.Bitmap(1, 1, vc).bits_per_value)
err(lambda: displayio.Bitmap(1, 1, 65537))
err(lambda: displayio.Bitmap(1, 1, 0))
err(lambda: displayio.Bitmap(32768, 1, 2))
err(lambda: displayio.Bitmap(1, -1, 2))
print(len(bytes(displayio.Bitmap(0, 5, 2))))

# One bit per value, ten values in one padded word; the leftmost value is
# the top bit of the first byte.
b = displayio.Bitmap(10, 1, 2)
print(b.width, b.height, b.bits_per_value, bytes(b))
b[0] = 1
b[9] = 1
print(bytes(b), b[0], b[1], b[9], b[9, 0])
b.fill(1)
print(bytes(b))
b.fill(0)

# Values of every width land where their row layout says.
for vc, w in ((4, 5), (16, 3), (256, 3), (65536, 2)):
    m = displayio.Bitmap(w, 2, vc)
    for i in range(w * 2):
        m[i] = (i + 1) % vc
    print(vc, bytes(m), [m[x, y] for y in range(2) for x in range(w)])
    m.fill(vc - 1)
    print(bytes(m))

b = displayio.Bitmap(4, 3, 8)
err(lambda: b[12])
err(lambda: b[-1])
err(lambda: b[4, 0])
err(lambda: b[0, -1])
err(lambda: put(b, (1, 1), 16))
err(lambda: put(b, 0, -1))
err(lambda: b[0:2])
err(lambda: b[1, 2, 3])
try:
    del b[0]
except AttributeError as e:
    print("AttributeError", e)
err(lambda: b.fill(16))
b[3, 2] = 7
print(b[11], b[3, 2])
b.dirty()
b.dirty(5, 5, 2, 2)
b.dirty(x1=1, y2=2)
b.deinit()
err(lambda: b[0])
err(lambda: b.width)
err(lambda: b.fill(0))
b.deinit()
print("done")
