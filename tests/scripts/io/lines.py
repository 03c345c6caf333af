# Files read lines and whole contents through their own fast paths; the
# in-memory streams take the generic ones. Both must give the same results
# for every content and every form of the calls, in text and binary mode.
import io
import storage

storage.remount("/", readonly=False)

contents = [
    b"",
    b"a",
    b"a\n",
    b"\n\n\n",
    b"one\ntwo\r\nthree",
    b"x" * 127 + b"\n" + b"y" * 128 + b"\n" + b"z" * 129 + b"\nend",
    b"w" * 300 + b"\n" + b"v" * 1000,
    b"a\xc3\xa9\n" * 50 + b"\xe2\x82\xac" * 60 + b"\n",
    b"x" * 126 + b"\xe2\x82\xac\n",
    b"\x00\x01\n\xff\xfe\n",
]


def ops(f):
    """The results of a sequence of reads on a fresh stream f."""
    out = []
    for n in (None, 0, 1, 2, 5, 200, -1):
        try:
            out.append(f.readline() if n is None else f.readline(n))
        except UnicodeError:
            out.append("UnicodeError")
    try:
        out.append(f.readlines())
    except UnicodeError:
        out.append("UnicodeError")
    return out


def each(make):
    """Every way of reading the whole content of a stream make() opens."""
    res = []
    f = make()
    res.append(ops(f))
    for n in (-1, None, 3, 1000):
        f = make()
        try:
            res.append([f.read(n), f.read(), f.read(2)])
        except UnicodeError:
            res.append("UnicodeError")
    f = make()
    try:
        res.append(list(f))
    except UnicodeError:
        res.append("UnicodeError")
    f = make()
    try:
        res.append([line for line in f if len(line) > 0])
    except UnicodeError:
        res.append("UnicodeError")
    return res


agree = 0
for i, data in enumerate(contents):
    with open("/lines.bin", "wb") as f:
        f.write(data)
    for text in (False, True):
        mode = "r" if text else "rb"
        on_file = each(lambda: open("/lines.bin", mode))
        in_memory = each(lambda: io.StringIO(data) if text else io.BytesIO(data))
        if on_file == in_memory:
            agree += 1
        else:
            print("differ:", i, mode)
            print(" file:  ", on_file)
            print(" memory:", in_memory)
print("agree", agree, "of", 2 * len(contents))

# A few results in full, to pin the shared behaviour down.
with open("/lines.bin", "wb") as f:
    f.write(b"ab\xc3\xa9cd\nxy\n")
f = open("/lines.bin")
print(repr(f.readline(3)), repr(f.readline(1)), repr(f.readline(0)), repr(f.readline()), repr(f.readline()))
f = open("/lines.bin", "rb")
print(f.readline(3), f.readline(1), f.readline(0), f.readline(), f.readlines())
f.close()

# Reads of a closed or write-only file fail the same way on both paths.
for name in ("read", "readline", "readlines"):
    f = open("/lines.bin", "w")
    try:
        getattr(f, name)()
    except OSError as e:
        print(name, "write-only:", e.errno)
    f.close()
    try:
        getattr(f, name)()
    except OSError as e:
        print(name, "closed:", e.errno)

import os

os.remove("/lines.bin")
