# msgpack: the encodings chosen at the edges, the empty values, ExtType's
# properties, callbacks and their checks, and the errors of broken streams.
import storage
import msgpack
from msgpack import ExtType

storage.remount("/", readonly=False)


def packed(obj, **kw):
    with open("/t.msgpack", "wb") as f:
        msgpack.pack(obj, f, **kw)
    with open("/t.msgpack", "rb") as f:
        return f.read()


def unpacked(data, **kw):
    with open("/t.msgpack", "wb") as f:
        f.write(data)
    with open("/t.msgpack", "rb") as f:
        return msgpack.unpack(f, **kw)


def fails(f, *a, **kw):
    try:
        f(*a, **kw)
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


for v in (-32, -31, 127, 128, -129, 40000, -40000, "", b"", bytearray(b"ab"), ExtType(5, b"abc"),
          ExtType(5, b"ab"), ExtType(7, b""), "é" * 16, 0.1, None, [], (), {}):
    print(repr(v), packed(v).hex())
print(len(packed("x" * 31)), packed("x" * 31)[0], packed("x" * 32)[:2].hex())

# Empty values read back.
print(unpacked(bytes.fromhex("a0")), unpacked(bytes.fromhex("c400")), unpacked(bytes.fromhex("c70005")))
print(unpacked(bytes.fromhex("93010203")), unpacked(bytes.fromhex("93010203"), use_list=False))
print(unpacked(bytes.fromhex("cb3fb999999999999a")), unpacked(bytes.fromhex("cf8000000000000000")))
print(unpacked(bytes.fromhex("d38000000000000000")), unpacked(bytes.fromhex("ceffffffff")))
print(unpacked(bytes.fromhex("92" "9101" "9102"), use_list=False))

# default and ext_hook: functions or bound methods only.
fails(packed, 2**40)
print(packed(2**40, default=lambda o: str(o)).hex())
fails(packed, 2**40, default=str)
fails(packed, 2**40, default=lambda o: 2**41)
fails(packed, 1, default=5)


class Hooks:
    def ext(self, code, data):
        return ("ext", code, data)


print(unpacked(bytes.fromhex("d40178"), ext_hook=Hooks().ext))
fails(unpacked, b"\x01", ext_hook=print)
print(unpacked(bytes.fromhex("d4ff78")))

# ExtType's properties.
e = ExtType(3, b"x")
print(e.code, e.data, e)
e.data = [1]
e.code = 127
print(e)
fails(setattr, e, "code", -1)
fails(setattr, e, "code", 128)
fails(ExtType, 128, b"")
fails(ExtType, -1, b"")
fails(packed, ExtType(1, 5))

# Streams: they must support the transfer; broken data raises.
fails(msgpack.pack, 1, 5)
fails(msgpack.unpack, "not a stream")
for hexdata in ("", "92", "9201", "c1", "a3616263ff"[:6], "d9", "dc00", "a2fffe", "dd3fffffff01",
                "df20000000", "dd40000000"):
    fails(unpacked, bytes.fromhex(hexdata))
# A reader of a file opened for writing fails as the file does.
with open("/t.msgpack", "wb") as f:
    fails(msgpack.unpack, f)
# Nesting beyond the stack raises, it does not crash.
fails(unpacked, b"\x91" * 20000)
deep = []
for i in range(3000):
    deep = [deep]
fails(packed, deep)
