# json, binascii and select: the readers' leniencies and errors, writing to
# streams, the Base64 and CRC edge cases, and polling files.
import binascii
import json
import select
import storage

storage.remount("/", readonly=False)


def attempt(f, *args, **kw):
    try:
        print("ok", f(*args, **kw))
    except Exception as e:
        print(type(e).__name__, e)


d = json.loads('{"a": [1, 2.5, "x\\u00e9\\n\\"\\/\\b\\f\\r\\t\\\\"], "b": null, "c": {"d": true, "e": false}}')
print(d["a"], d["b"], d["c"]["d"], d["c"]["e"])
print(json.loads("[1,]"), json.loads("[1 2}"), json.loads("{1: 2}"), json.loads(' \t\n\r"s" '), json.loads(b"[-0, 1e2]"))
print(json.loads('"\\ud83d\\ude00"') == "\U0001F600", json.loads("123456789012345678901234567890"))
for bad in ["[1] x", "-", "[", "]", '{"a"}', '{[1]: 2}', '"\\u12G4"', '"\\ud800"', '"\\udc00"', '"\\ud800\\u0041"',
            "tru", "nul", "", '"abc', "'a'", '"\\', b'"\xff"', "[1] ,"]:
    attempt(json.loads, bad)

print(json.dumps({1: 2}), json.dumps([1, 2], separators=(",", ":")), json.dumps({"a": {"b": []}}, separators=("; ", "=")))
print(json.dumps({None: 1}), json.dumps({True: 1}), json.dumps({1.5: 1}), json.dumps((1, (2,), [])))
print(json.dumps("\x00\x1f\"\\\n\t\r\u00e9\U0001F600"), json.dumps(2**70), json.dumps(-0.0), json.dumps(1e20))
for v in [float("nan"), float("inf"), [float("-inf")], {float("inf"): 1}]:
    attempt(json.dumps, v)
attempt(json.dumps, {1, 2})
attempt(json.dumps, b"x")
attempt(json.dumps, [1], separators=(1, 2))
attempt(json.dumps, [1], separators=(","))
# Reading nests on the heap; writing recurses, within the machine stack.
deep = json.loads("[" * 3000 + "]" * 3000)
print(len(json.dumps(json.loads("[" * 100 + "]" * 100))))
attempt(json.dumps, deep)

# Streams: dump writes through the stream; load stops after each value.
with open("/j.txt", "w") as f:
    json.dump({"k": ["v" * 200, 1]}, f, separators=(",", ":"))
    f.write(' [1, {"n": null}] "tail"')
with open("/j.txt") as f:
    print(len(json.load(f)["k"][0]), json.load(f), json.load(f))
    attempt(json.load, f)
attempt(json.dump, [1], 5)


class Chunks:
    """Not a stream: read through its readinto method."""

    def __init__(self, data):
        self.data = data

    def readinto(self, buf):
        n = min(len(buf), len(self.data), 10)
        buf[:n] = self.data[:n]
        self.data = self.data[n:]
        return n


class Again(Chunks):
    def readinto(self, buf):
        return None


print(json.load(Chunks(b'{"long": "' + b"q" * 150 + b'"} 5'))["long"][-3:])
attempt(json.load, Again(b""))

# binascii.
print(binascii.b2a_base64(b"ab"), binascii.b2a_base64(b"abc", newline=False), binascii.b2a_base64(b""))
print(binascii.a2b_base64(b"YWI="), binascii.a2b_base64("YW Jj\nZA=="), binascii.a2b_base64(b"YQ==YWJj"), binascii.a2b_base64(b"=Y=W=I="))
attempt(binascii.a2b_base64, b"YWI")
attempt(binascii.a2b_base64, b"Y")
attempt(binascii.b2a_base64, "ab")
print(hex(binascii.crc32(b"123456789")), binascii.crc32(b"6789", binascii.crc32(b"12345")) == 0xCBF43926, binascii.crc32(b""))
print(binascii.crc32(b"a", -1), binascii.crc32(bytearray(b"abc")), binascii.crc32(memoryview(b"abc")))
attempt(binascii.crc32, "abc")
print(binascii.hexlify(b"\x01\xab"), binascii.hexlify(b"\x01\xab", ":"), binascii.hexlify(b""), binascii.unhexlify("01ab"))
attempt(binascii.unhexlify, "0g")
attempt(binascii.hexlify, b"ab", 5)

# select over files, which are always ready.
p = select.poll()
f = open("/j.txt")
p.register(f)
p.register(f, select.POLLIN)
print(p.poll(0) == [(f, select.POLLIN)], p.poll(10) == [(f, 1)])
print([(o is f, ev) for o, ev in p.ipoll(0, 1)], p.poll(0))
p.modify(f, select.POLLIN | select.POLLOUT)
print(p.poll(0)[0][1], select.select([f], [f], [f], 0) == ([f], [f], []), select.select([], [], [], 0))
p.unregister(f)
p.unregister(f)
print(p.poll(0))
attempt(p.modify, f, 1)
attempt(p.register, 5)
attempt(select.select, [5], [], [])
print(select.POLLIN, select.POLLOUT, select.POLLERR, select.POLLHUP)
