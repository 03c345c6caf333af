# File objects on VELORDISK: modes, reads and writes in text and binary,
# seeking, lines, iteration, context managers and errors.
import os
import storage

storage.remount("/", readonly=False)


def oserr(f, *args):
    try:
        f(*args)
        print("no error")
    except OSError as e:
        print("OSError", e.errno)


# Text writes count bytes; text reads count characters.
with open("/t.txt", "w") as f:
    print(f.write("hello\nworld\n"), f.write("aé\n"), f.tell())
f = open("/t.txt")
print(repr(f.readline()), repr(f.read(2)), f.tell())
f.seek(12)
print(repr(f.read(2)), f.tell())
f.seek(0)
print([line for line in f])
f.seek(0)
print(f.readlines(), repr(f.readline()), repr(f.read()))
f.close()
print(open("/t.txt", "rb").read())

# Binary: seek from the end and relative, readinto with and without a count.
f = open("/t.txt", "rb")
print(f.seek(-3, 2), f.read(), f.tell())
oserr(f.seek, -1)
oserr(f.seek, -100, 1)
oserr(f.seek, 0, 3)
buf = bytearray(4)
f.seek(1)
print(f.readinto(buf), buf)
print(f.readinto(buf, 2), buf, f.readline(3))
f.close()

# Modes: exactly one of r w x a, at most one of b t and of +.
for m in ("rw", "bt", "rr", "r++", "q", "", "wb+x"):
    try:
        open("/t.txt", m)
        print(repr(m), "opened")
    except ValueError as e:
        print(repr(m), e)
try:
    open("/t.txt", "x")
except OSError as e:
    print("x:", e)
with open("/t.txt", "a") as f:
    f.write("end")
print(repr(open("/t.txt").read()))
with open("/t.txt", "r+b") as f:
    print(f.read(3), f.seek(0), f.write(b"J"), f.seek(0), f.read(5))
with open("/new.bin", "xb") as f:
    print(type(f).__name__, f.write(b"\x00\xff"))
with open("/new.bin", "w+") as f:
    print(repr(f.read()), f.write("wiped"), f.seek(0), f.read())

# print() into a file.
with open("/p.txt", "w") as f:
    print("to", "file", sep="-", file=f)
    print(1, 2, file=f, end="!")
print(repr(open("/p.txt").read()))
os.remove("/p.txt")

# read() of a file larger than the first buffer.
with open("/big", "wb") as f:
    f.write(bytes(range(200)) * 3)
data = open("/big", "rb").read()
print(len(data), data[199], data[599])
f = open("/big", "rb")
f.seek(450)
print(f.tell(), f.read(3), f.seek(10, 1), f.read(1))
f.close()

# A seek before the start of a file open for writing is refused: the file
# neither grows nor changes.
with open("/w.bin", "wb") as f:
    f.write(b"1234")
    oserr(f.seek, -10, 1)
    print(f.tell())
print(os.stat("/w.bin")[6], os.statvfs("/")[3] > 3000)

# Printed forms, closing twice, use after close, missing files.
f = open("/t.txt")
print(type(f).__name__, str(f).startswith("<io.TextIOWrapper 0x"), str(open("/big", "rb"))[:11])
f.close()
f.close()
oserr(f.read)
try:
    open("/nope")
except OSError as e:
    print(e, e.args)
try:
    open(7)
except TypeError as e:
    print(e)
open("/t.txt", "r", -1, None).close()
open(file="/t.txt", mode="rb", buffering=0).close()
for name in ("/t.txt", "/new.bin", "/big", "/w.bin"):
    os.remove(name)
