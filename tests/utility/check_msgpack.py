#!/usr/bin/env python3
"""Checks msgpack on the board against an independent MessagePack library.

Board to host: the board packs a seeded table of values (every integer
encoding edge, strings and byte strings around every length boundary,
floats, containers of 15/16 and 65535/65536 items, extension values of every
length class); the library decodes them and the values must be what was
packed, in the module's type mapping (tuples become arrays, floats single
precision). Each value's bytes must also be exactly the encoding the module
chooses (re-encoded here by the module's rules from the decoded value).

Host to board: the library packs values in every encoding it has, plus
hand-made forms it never writes (wide headers for small values, float32,
int64, ext32); the board unpacks them and packs them again, and the result
must be the values in the module's mapping. ext_hook and use_list=False are
checked on the way.

Truncation: every proper prefix of a packed value raises "short read" on
the board, except the empty one, which raises EOFError.

Needs the python3-msgpack package: run with Debian's python3.

    check_msgpack.py VELORIN
"""
import math
import os
import random
import struct
import sys

try:
    import msgpack
except ImportError:
    # The test runs under `python3`; Debian's has the library.
    if os.path.exists("/usr/bin/python3") and sys.executable != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

sys.path.insert(0, os.path.dirname(__file__))
from board_files import BoardDrive  # noqa: E402

SMALL_MIN, SMALL_MAX = -2**30, 2**30 - 1


def word(x):
    """A double as the board's float word holds it: single precision, the two
    lowest mantissa bits cleared and refilled from the two above."""
    if math.isnan(x):
        return x
    try:
        b = struct.unpack("<I", struct.pack("<f", x))[0]
    except OverflowError:  # beyond the largest single: infinity, as in C
        return math.copysign(math.inf, x)
    b = (b & ~3) | ((b >> 2) & 3)
    return struct.unpack("<f", struct.pack("<I", b))[0]


def same(a, b):
    """Equality that treats NaN as equal to NaN and keeps bool apart from int."""
    if isinstance(a, msgpack.ExtType):
        return type(b) is msgpack.ExtType and a.code == b.code and a.data == b.data
    if isinstance(a, float) and isinstance(b, float):
        return (math.isnan(a) and math.isnan(b)) or a == b
    if type(a) is not type(b):
        return False
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return a == b


# ---- The module's own encoding choices, for the exact-bytes check ------------

def size_head(base, n):
    if n < 256:
        return bytes([base, n])
    if n <= 0xFFFF:
        return bytes([base + 1]) + struct.pack(">H", n)
    return bytes([base + 2]) + struct.pack(">I", n)


def container_head(fix, code16, n):
    if n <= 15:
        return bytes([fix | n])
    if n <= 0xFFFF:
        return bytes([code16]) + struct.pack(">H", n)
    return bytes([code16 + 1]) + struct.pack(">I", n)


def ref_pack(v):
    if isinstance(v, msgpack.ExtType):
        fixed = {1: 0xD4, 2: 0xD5, 4: 0xD6, 8: 0xD7, 16: 0xD8}
        code = struct.pack("b", v.code)
        if len(v.data) in fixed:
            return bytes([fixed[len(v.data)]]) + code + v.data
        return size_head(0xC7, len(v.data)) + code + v.data
    if v is None:
        return b"\xc0"
    if v is False:
        return b"\xc2"
    if v is True:
        return b"\xc3"
    if isinstance(v, int):
        if -31 <= v <= 127:
            return struct.pack("b", v) if v < 0 else bytes([v])
        if -128 <= v <= 127:
            return b"\xd0" + struct.pack(">b", v)
        if -32768 <= v <= 32767:
            return b"\xd1" + struct.pack(">h", v)
        return b"\xd2" + struct.pack(">i", v)
    if isinstance(v, str):
        data = v.encode()
        return (bytes([0xA0 | len(data)]) if len(data) <= 31 else size_head(0xD9, len(data))) + data
    if isinstance(v, float):
        return b"\xca" + struct.pack(">f", v)
    if isinstance(v, (list, tuple)):
        return container_head(0x90, 0xDC, len(v)) + b"".join(ref_pack(x) for x in v)
    if isinstance(v, dict):
        return container_head(0x80, 0xDE, len(v)) + b"".join(ref_pack(k) + ref_pack(x) for k, x in v.items())
    if isinstance(v, (bytes, bytearray)):
        return size_head(0xC4, len(v)) + bytes(v)
    raise TypeError(v)


# ---- Values and their text on the board ----------------------------------------

class BoardFloat(float):
    """A float written on the board as math.ldexp(m, e), which is exact."""
    def __new__(cls, m, e):
        obj = float.__new__(cls, math.ldexp(m, e))
        obj.m, obj.e = m, e
        return obj


class Expr:
    """A value written on the board as an expression (long values would not
    fit the board's compiler as literals)."""
    def __init__(self, value, source):
        self.value, self.source = value, source


def lit(v):
    """Board source text for value v."""
    if isinstance(v, Expr):
        return v.source
    if isinstance(v, msgpack.ExtType):
        return "ExtType(%d, %r)" % (v.code, v.data)
    if isinstance(v, BoardFloat):
        return "ldexp(%d, %d)" % (v.m, v.e)
    if isinstance(v, float):
        return "float('%r')" % v
    if isinstance(v, bytearray):
        return "bytearray(%r)" % bytes(v)
    if isinstance(v, tuple):
        return "(" + "".join(lit(x) + ", " for x in v) + ")"
    if isinstance(v, list):
        return "[" + ", ".join(lit(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{" + ", ".join(lit(k) + ": " + lit(x) for k, x in v.items()) + "}"
    return repr(v)


def mapped(v):
    """What a packed value decodes to: arrays as lists, binary as bytes."""
    if isinstance(v, Expr):
        return mapped(v.value)
    if isinstance(v, msgpack.ExtType):
        return v
    if isinstance(v, (list, tuple)):
        return [mapped(x) for x in v]
    if isinstance(v, dict):
        return {mapped(k): mapped(x) for k, x in v.items()}
    if isinstance(v, bytearray):
        return bytes(v)
    if isinstance(v, float):
        return word(float(v))
    return v


def text(r, n):
    alphabet = "az09 _-é€𝄞\u00ff\u0100\n\"'\\"
    return "".join(r.choice(alphabet) for _ in range(n))


def board_values(r):
    ints = [0, 1, -1, 31, 32, -31, -32, -33, 127, 128, -128, -129, 255, 256, 32767, 32768, -32768, -32769,
            65535, 65536, SMALL_MAX, SMALL_MIN] + [r.randint(SMALL_MIN, SMALL_MAX) for _ in range(20)]
    values = ints + [None, True, False]
    block = bytes(r.getrandbits(8) for _ in range(256))
    for n in (0, 1, 30, 31, 32, 255, 256, 65535, 65536):
        values.append(Expr("x" * n, "'x' * %d" % n))
        data = (block * (n // 256 + 1))[:n]
        values.append(Expr(data, "(%r * %d)[:%d]" % (block, n // 256 + 1, n)))
    values += [text(r, n) for n in (3, 10, 40, 300)]
    values += [bytearray(b"\x00\xff"), bytearray()]
    values += [BoardFloat(m, e) for m, e in ((3, -1), (-1, 0), (0, 0), (1, 127), (1, -149 + 2), (2**21 - 1, -20),
                                             (-12345, 7), (1, -126))]
    values += [float("inf"), float("-inf"), float("nan"), -0.0]
    for n in (0, 1, 2, 3, 4, 5, 8, 15, 16, 17, 255, 256, 70000):
        code = r.randint(0, 127)
        data = (block * (n // 256 + 1))[:n]
        values.append(Expr(msgpack.ExtType(code, data), "ExtType(%d, (%r * %d)[:%d])" % (code, block, n // 256 + 1, n)))
    values += [[], (), [1, [2, [3, []]]], (1, "a", None), list(range(15)), list(range(16)),
               Expr([0] * 65535, "[0] * 65535"), Expr([True] * 65536, "[True] * 65536")]
    values += [{}, {"a": 1}, {i: i * i for i in range(15)}, {str(i): [i] for i in range(16)},
               {"t": {"n": {}}, 5: b"v", None: BoardFloat(5, -2), -7: [()]}]
    values += [Expr({i: None for i in range(70000 // 4)}, "{i: None for i in range(70000 // 4)}")]
    return values


BOARD_PACK = r'''
import storage
storage.remount("/", readonly=False)
from math import ldexp
from msgpack import ExtType, pack
f = open("/out.msgpack", "wb")
%s
f.close()
'''


def check_board_to_host(drive, r):
    values = board_values(r)
    drive.run(BOARD_PACK % "\n".join("pack(%s, f)" % lit(v) for v in values))
    data = drive.get("out.msgpack")
    unpacker = msgpack.Unpacker(raw=False, strict_map_key=False)
    unpacker.feed(data)
    start = 0
    for v in values:
        got = unpacker.unpack()
        end = unpacker.tell()
        want = mapped(v)
        if not same(got, want):
            raise AssertionError("board packed %s, library decoded %s" % (lit(v)[:200], repr(got)[:200]))
        # Tuples become arrays; maps keep the board's order.
        if ref_pack(got) != data[start:end]:
            raise AssertionError("encoding of %s: %s, expected %s" % (lit(v)[:100], data[start:end][:40].hex(),
                                                                      ref_pack(got)[:40].hex()))
        start = end
    if start != len(data):
        raise AssertionError("trailing bytes after the packed values")
    return len(values)


# ---- Host to board -------------------------------------------------------------

def host_values(r):
    values = [0, 1, -1, 127, 128, 255, 256, 65535, 65536, 2**31 - 1, 2**31, 2**32 - 1, 2**32, 2**63, 2**64 - 1,
              -2**31, -2**31 - 1, -2**63, SMALL_MAX, SMALL_MAX + 1, SMALL_MIN, SMALL_MIN - 1, -33, -32768, -32769]
    values += [r.randint(-2**63, 2**64 - 1) for _ in range(10)]
    values += [None, True, False, 0.1, -2.5, 1e300, -1e-300, 3.4e38, float("inf"), float("nan"), 1 / 3]
    values += [text(r, n) for n in (0, 5, 31, 32, 255, 256, 70000)]
    values += [bytes(r.getrandbits(8) for _ in range(n)) for n in (0, 1, 255, 256, 65535, 65536)]
    values += [msgpack.ExtType(c, bytes(range(n % 256)) * (n // 256 + 1))
               for c, n in ((0, 0), (127, 1), (1, 2), (2, 4), (5, 8), (6, 16), (7, 3), (8, 300), (9, 70000))]
    values += [[1, [2, ["x", {"k": [None]}]]], list(range(16)), [7] * 65536, {"a": {"b": {}}},
               {i: str(i) for i in range(20)}, {str(i): i for i in range(2000)}, {1.5: 2, -1: [3]}]
    return values


# Forms the library does not write for these values, with what they mean.
HAND_MADE = [
    (bytes.fromhex("ce00000005"), 5),
    (bytes.fromhex("cf0000000000000005"), 5),
    (bytes.fromhex("d3fffffffffffffffb"), -5),
    (bytes.fromhex("d2fffffffb"), -5),
    (bytes.fromhex("d1fffb"), -5),
    (bytes.fromhex("d0fb"), -5),
    (bytes.fromhex("cc05"), 5),
    (bytes.fromhex("cd0005"), 5),
    (bytes.fromhex("ca3fc00000"), 1.5),
    (bytes.fromhex("cb3fb999999999999a"), 0.1),
    (bytes.fromhex("db0000000161"), "a"),
    (bytes.fromhex("da000161"), "a"),
    (bytes.fromhex("d90161"), "a"),
    (bytes.fromhex("c60000000161"), b"a"),
    (bytes.fromhex("c5000161"), b"a"),
    (bytes.fromhex("dd000000020102"), [1, 2]),
    (bytes.fromhex("dc00020102"), [1, 2]),
    (bytes.fromhex("df00000001a16101"), {"a": 1}),
    (bytes.fromhex("de0001a16101"), {"a": 1}),
    (bytes.fromhex("c9000000010561"), msgpack.ExtType(5, b"a")),
    (bytes.fromhex("c800010561"), msgpack.ExtType(5, b"a")),
    (bytes.fromhex("c7000a"), msgpack.ExtType(10, b"")),
    (bytes.fromhex("82a16101a16102"), {"a": 2}),  # a repeated key keeps the last value
]

BIG = 99  # the extension code the board's default handler gives big integers


def host_mapped(v):
    if isinstance(v, bool) or v is None or isinstance(v, msgpack.ExtType):
        return v
    if isinstance(v, int):
        return v if SMALL_MIN <= v <= SMALL_MAX else msgpack.ExtType(BIG, str(v).encode())
    if isinstance(v, float):
        return word(v)
    if isinstance(v, list):
        return [host_mapped(x) for x in v]
    if isinstance(v, dict):
        return {host_mapped(k): host_mapped(x) for k, x in v.items()}
    return v


BOARD_REPACK = r'''
import storage
storage.remount("/", readonly=False)
from msgpack import ExtType, pack, unpack
def big(o):
    return ExtType(%d, str(o).encode())
n = 0
with open("/in.msgpack", "rb") as f, open("/out.msgpack", "wb") as out:
    while True:
        try:
            v = unpack(f)
        except EOFError:
            break
        pack(v, out, default=big)
        n += 1
print("repacked", n)
with open("/in.msgpack", "rb") as f:
    v = unpack(f, use_list=False)
    print(type(v).__name__, [type(x).__name__ for x in v], type(v[1][1]).__name__)
with open("/ext.msgpack", "rb") as f, open("/ext_out.msgpack", "wb") as out:
    for i in range(3):
        pack(unpack(f, ext_hook=lambda code, data: [code, data]), out)
''' % BIG


def check_host_to_board(drive, r):
    values = host_values(r)
    stream = b"".join(msgpack.packb(v, use_bin_type=True) for v in [[1, [2, (3,)]]] + values)
    stream += msgpack.packb(values[:40], use_bin_type=True, use_single_float=True)
    stream += b"".join(data for data, _ in HAND_MADE)
    want = [[1, [2, [3]]]] + [host_mapped(v) for v in values]
    want.append([host_mapped(word(v) if isinstance(v, float) else v) for v in values[:40]])
    want += [host_mapped(v) for _, v in HAND_MADE]
    drive.put("in.msgpack", stream)
    # Negative codes (the library refuses them) in hand-made forms.
    drive.put("ext.msgpack", msgpack.packb(msgpack.ExtType(1, b"ab")) + bytes.fromhex("d4fe78c70180ff"))
    exts = [(1, b"ab"), (-2, b"x"), (-128, b"\xff")]
    out = drive.run(BOARD_REPACK)
    if out != "repacked %d\ntuple ['int', 'tuple'] tuple\n" % len(want):
        raise AssertionError("board said: " + out[:2000])
    unpacker = msgpack.Unpacker(raw=False, strict_map_key=False)
    unpacker.feed(drive.get("out.msgpack"))
    for w in want:
        got = unpacker.unpack()
        if not same(got, w):
            raise AssertionError("board read %s back as %s" % (repr(w)[:200], repr(got)[:200]))
    unpacker = msgpack.Unpacker(raw=False)
    unpacker.feed(drive.get("ext_out.msgpack"))
    hooked = list(unpacker)
    if hooked != [[code, data] for code, data in exts]:
        raise AssertionError("ext_hook results: %r" % hooked)
    return len(want)


# ---- Truncation ----------------------------------------------------------------

BOARD_TRUNCATE = r'''
import storage
storage.remount("/", readonly=False)
from msgpack import unpack
data = open("/whole.msgpack", "rb").read()
results = {}
for i in range(len(data)):
    with open("/part.msgpack", "wb") as f:
        f.write(data[:i])
    with open("/part.msgpack", "rb") as f:
        try:
            unpack(f)
            r = "no error"
        except Exception as e:
            r = "%s %s" % (type(e).__name__, e)
    results[r] = results.get(r, 0) + 1
print(len(data), sorted(results.items()))
'''


def check_truncation(drive):
    whole = msgpack.packb({"list": [1, 300, -70000, 2**33, "text", b"\x00" * 40, 1.5, None,
                                    msgpack.ExtType(4, b"abcd"), msgpack.ExtType(5, b"abc"), [[[]]], {"k": {}}]},
                          use_bin_type=True)
    drive.put("whole.msgpack", whole)
    out = drive.run(BOARD_TRUNCATE)
    want = "%d [('EOFError ', 1), ('ValueError short read', %d)]\n" % (len(whole), len(whole) - 1)
    if out != want:
        raise AssertionError("truncated streams: %s (expected %s)" % (out, want))


def main():
    r = random.Random(27)
    with BoardDrive(sys.argv[1]) as drive:
        n1 = check_board_to_host(drive, r)
        n2 = check_host_to_board(drive, r)
        check_truncation(drive)
    print("ok: %d values packed on the board, %d read there" % (n1, n2))


if __name__ == "__main__":
    main()
