# struct: layouts, alignment, half floats, pack_into/unpack_from offsets and
# every error the module reports.
import struct


def attempt(f, *args, **kw):
    try:
        print("ok", f(*args, **kw))
    except Exception as e:
        print(type(e).__name__, e)


print(struct.calcsize("<hi"), struct.calcsize("hi"), struct.calcsize("bq"), struct.calcsize("!bq"),
      struct.calcsize("3s2x"), struct.calcsize("b0i"), struct.calcsize(""), struct.calcsize(b"<H"))
print(struct.pack(">H", 1), struct.pack("<H", 1), struct.pack("!i", -2), struct.pack("@bh", 1, 2))
print(struct.unpack("<h", b"\xff\xff"), struct.unpack("2s", b"ab"), struct.unpack(">bxH", b"\x80\x00\x01\x02"))
print(struct.pack("<qQ", -1, 2**64 - 1), struct.unpack("<iI", b"\xff\xff\xff\xff" * 2))
print(struct.pack("3s", b"abcdef"), struct.pack("5s", b"ab"), struct.pack("0s", b"x"), struct.unpack("0s", b""))

# Half floats: rounding carry to infinity, subnormals, underflow to zero.
print(struct.pack("e", 1.0), struct.unpack("<e", b"\x00|"), struct.pack("<e", 65520.0), struct.pack("<e", 100000.0))
print(struct.pack("<e", 2.0 ** -15), struct.pack("<e", 1e-10), struct.pack("<e", -0.0), struct.pack("<e", float("nan")))
print(struct.unpack("<e", b"\x01\x00"), struct.unpack("<e", b"\x00\xfc"), struct.unpack(">e", b"\x3c\x00"))

buf = bytearray(8)
struct.pack_into("<hh", buf, 2, 1, -1)
struct.pack_into("<b", buf, -1, 5)
print(buf, struct.unpack_from("<h", buf, 2), struct.unpack_from("<h", buf, offset=-4),
      struct.unpack_from(format="B", buffer=buf))

# Errors.
attempt(struct.pack, "B", 256)
attempt(struct.pack, "B", -1)
attempt(struct.pack, "b", 128)
attempt(struct.pack, "q", 2**63)
attempt(struct.pack, "i", 1.5)
attempt(struct.pack, "=i", 1)
attempt(struct.pack, "y", 1)
attempt(struct.pack, "ii", 1)
attempt(struct.pack, "i", 1, 2)
attempt(struct.pack, "3", 1)
attempt(struct.calcsize, 5)
attempt(struct.pack_into, "<i", bytearray(3), 0, 1)
attempt(struct.pack_into, "<i", bytearray(8), 5, 1)
attempt(struct.pack_into, "<i", bytearray(8), -9, 1)
attempt(struct.pack_into, "<i", b"12345678", 0, 1)
attempt(struct.unpack, "<i", b"123")
attempt(struct.unpack, "<i", b"12345")
attempt(struct.unpack_from, "<i", b"12345", 2)
attempt(struct.unpack_from, "<i", b"12345", -6)
attempt(struct.calcsize, "99999999999b")
