# The in-memory streams' own rules, where they differ from CPython's:
# positions count bytes, seek(-1) is OSError EINVAL, constructors take an
# integer to reserve room and either kind of text, text never becomes a
# str unless it is valid UTF-8. Then the generic write/readinto windows
# and the io module's names.
import io
import storage


def attempt(f, *args):
    try:
        r = f(*args)
        print(repr(r))
    except Exception as e:
        print(type(e).__name__, e.errno if isinstance(e, OSError) else e)


s = io.StringIO("aé€x")
print(s.read(2), s.tell(), s.read(1), s.tell(), s.read(), s.tell())
s.seek(2)
attempt(s.read)  # inside "é": never an invalid str
s.seek(1)
print(repr(s.readline(2)), s.tell())
attempt(s.seek, -1)
attempt(s.seek, 0, 3)
attempt(s.seek, -100, 2)
attempt(s.tell)

print(io.BytesIO(8).getvalue(), io.StringIO(0).getvalue(), io.StringIO(b"bytes").read(), io.BytesIO("é").read())
attempt(io.StringIO(b"a\xffb").read)
attempt(io.StringIO(b"a\xffb").getvalue)
attempt(io.StringIO(b"ok\n\xc3").readline)
s = io.StringIO()
s.write(b"\xe2\x82")
attempt(s.getvalue)
attempt(io.StringIO, -1)
attempt(io.StringIO, [1])
attempt(io.BytesIO, 1, 2)

b = io.BytesIO(b"abc")
print(str(b).startswith("<io.BytesIO 0x"), repr(io.StringIO()).startswith("<io.StringIO 0x"))
b.close()
b.close()
attempt(b.read)
attempt(b.write, b"x")
attempt(b.tell)


class Log(io.StringIO):
    def lines(self):
        return self.getvalue().split("\n")


log = Log()
print("first", file=log)
log.write("second\n")
print(log.lines(), isinstance(log, io.StringIO))
log.seek(0)
print([line for line in log])

# A read of more than a stream holds reserves only what comes; reads go in
# rounds of 4096 bytes, and a character across a round's end stays whole.
print(len(io.BytesIO(b"x" * 10000).read(10 ** 9)), len(io.StringIO("é" * 5000).read(10 ** 9)))
s = io.StringIO("a" * 4095 + "é€" + "b" * 10)
print(repr(s.read(4096)[-2:]), repr(s.read(3)), s.tell())
s = io.StringIO("a" * 4094 + "€" * 3)
print(repr(s.read(4095)[-2:]), repr(s.read(1)), repr(s.read()))

# write(buf, offset, count) and readinto(buf, offset, count): both bounds are
# clamped to the buffer.
b = io.BytesIO()
for args in ((2, 3), (4,), (5, 100), (100, 1), (-5, 2), (0, -1), (6,), (-1,)):
    print(args, b.write(b"abcdef", *args))
print(b.getvalue())
for args in ((), (2,), (1, 2), (3, 100), (9, 1), (-2, 1)):
    b.seek(0)
    buf = bytearray(b"......")
    print(args, b.readinto(buf, *args), buf)

# The io module: open is the built-in; files are FileIO or TextIOWrapper.
storage.remount("/", readonly=False)
print(io.open is open, sorted(n for n in dir(io) if not n.startswith("_")))
with io.open("/t.bin", "wb") as f:
    print(type(f) is io.FileIO, f.write(b"hello", 3, 100), f.write(bytearray(b"xyz"), 1))
with open("/t.bin") as f:
    print(type(f) is io.TextIOWrapper, isinstance(f, io.FileIO), f.read())
    buf = bytearray(4)
    f.seek(0)
    print(f.readinto(buf, 1, 2), buf, f.readinto(buf, 9, 9), f.read())
attempt(io.FileIO, "/t.bin")
import os

os.remove("/t.bin")
