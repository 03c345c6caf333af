# io.StringIO and io.BytesIO against a table of operation sequences whose
# results CPython gives too (this script prints the same under python3):
# reads past the end, seeks past the end and writes there, overwrites,
# lines, readinto, closing. ASCII text only, where byte and character
# positions agree.
import io

B = io.BytesIO
S = io.StringIO

cases = [
    # (constructor, initial value, [(method, args...), ...])
    (B, b"abc", [("read",), ("read",), ("tell",), ("read", 5), ("getvalue",)]),
    (B, b"abcdef", [("read", 0), ("read", 2), ("read", 10), ("read", 1), ("tell",)]),
    (B, b"abc", [("seek", 5), ("read",), ("tell",), ("write", b"x"), ("getvalue",), ("tell",)]),
    (B, b"abc", [("seek", 3), ("write", b"de"), ("seek", 0), ("read",)]),
    (B, b"hello", [("seek", 1), ("write", b"EL"), ("tell",), ("read",), ("getvalue",)]),
    (B, b"abc", [("seek", -1, 2), ("read",), ("seek", -10, 1), ("tell",), ("seek", 2, 1), ("read",)]),
    (B, b"abc", [("seek", 10, 2), ("tell",), ("read",), ("write", b"!"), ("getvalue",)]),
    (B, None, [("write", b"one"), ("write", bytearray(b"two")), ("tell",), ("getvalue",), ("read",)]),
    (B, None, [("seek", 4), ("write", b"z"), ("getvalue",), ("seek", 0), ("read", 3)]),
    (B, b"a\nbb\n\nccc", [("readline",), ("readline",), ("readline",), ("readline",), ("readline",)]),
    (B, b"a\nbb\n\nccc", [("readline", 1), ("readline", 1), ("readline", 5), ("readlines",)]),
    (B, b"a\nb", [("readlines",), ("readlines",), ("read",)]),
    (B, b"0123456789", [("readinto", 4), ("readinto", 4), ("readinto", 4), ("readinto", 4)]),
    (B, b"", [("read",), ("readline",), ("readlines",), ("tell",), ("getvalue",)]),
    (B, b"abc", [("read", -1), ("seek", 0), ("read", None)]),
    (B, b"abc", [("flush",), ("close",), ("read",)]),
    (B, b"abc", [("close",), ("write", b"x")]),
    (B, b"abc", [("close",), ("getvalue",)]),
    (B, b"abc", [("close",), ("seek", 0)]),
    (S, "abc", [("read",), ("read",), ("tell",), ("getvalue",)]),
    (S, "abcdef", [("read", 0), ("read", 2), ("read", 10), ("read", 1), ("tell",)]),
    (S, "abc", [("seek", 5), ("read",), ("write", "x"), ("getvalue",), ("tell",)]),
    (S, "hello", [("seek", 1), ("write", "EL"), ("tell",), ("read",), ("getvalue",)]),
    (S, "abc", [("seek", 0, 2), ("write", "def"), ("seek", 0), ("read",)]),
    (S, None, [("write", "one"), ("write", " two"), ("getvalue",), ("read",), ("seek", 0), ("read", 4)]),
    (S, "a\nbb\n\nccc", [("readline",), ("readline",), ("readline",), ("readline",), ("readline",)]),
    (S, "a\nbb\n\nccc", [("readline", 1), ("readline", 1), ("readline", 5), ("readlines",)]),
    (S, "", [("read",), ("readline",), ("readlines",), ("getvalue",)]),
    (S, "abc", [("close",), ("read",)]),
    (S, "abc", [("close",), ("getvalue",)]),
]


def run(ctor, init, steps):
    f = ctor() if init is None else ctor(init)
    out = []
    for step in steps:
        name, args = step[0], step[1:]
        try:
            if name == "readinto":
                buf = bytearray(args[0])
                n = f.readinto(buf)
                out.append((n, bytes(buf)))
            else:
                out.append(getattr(f, name)(*args))
        except ValueError as e:
            out.append(type(e).__name__)
    return out


for ctor, init, steps in cases:
    print(ctor.__name__, repr(init), run(ctor, init, steps))

# The referenced constructor argument is never changed by writes.
text = "abc"
s = S(text)
s.write("X")
print(text, s.getvalue())
data = b"abc"
b = B(data)
b.write(b"XY")
print(data, b.getvalue())
# A bytearray is copied in: changing it later does not reach the stream.
ba = bytearray(b"xyz")
b = B(ba)
ba[0] = 65
print(b.read(), ba)

# Iteration, print into a stream, context managers.
print(list(S("1\n2\n3")), list(B(b"1\n2\n")))
s = S()
print("a", 1, [2], sep="-", end="!\n", file=s)
print(repr(s.getvalue()))
with B(b"q") as b:
    print(b.read())
try:
    b.read()
except ValueError:
    print("closed after with")
