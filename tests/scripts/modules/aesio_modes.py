# aesio: argument checks, streaming across calls, CTR's fresh keystream per
# call, rekey and the mode property.
import aesio

KEY = bytes(range(16))
IV = bytes(range(100, 116))
DATA = bytes(range(200, 232))


def fails(f, *a, **kw):
    try:
        f(*a, **kw)
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


print(aesio.MODE_ECB, aesio.MODE_CBC, aesio.MODE_CTR, aesio.block_size, aesio.key_size)
fails(aesio.AES, KEY, aesio.MODE_CBC, IV[:15])
fails(aesio.AES, KEY[:15])
fails(aesio.AES, KEY + b"x")
fails(aesio.AES, 5)
fails(aesio.AES, KEY, 3)
fails(aesio.AES, KEY, aesio.MODE_CBC, 12345)
fails(aesio.AES, KEY, aesio.MODE_CTR, IV, counter=7)
fails(aesio.AES, KEY, aesio.MODE_CTR, IV, segment_size=128)
a = aesio.AES(KEY)
out = bytearray(32)
fails(a.encrypt_into, DATA, out)
fails(a.encrypt_into, DATA[:16], out)
fails(a.encrypt_into, DATA[:16], bytes(16))
fails(aesio.AES(KEY, aesio.MODE_CBC, IV).encrypt_into, DATA[:20], bytearray(20))

# CBC continues one stream across calls.
whole = bytearray(32)
aesio.AES(KEY, aesio.MODE_CBC, IV).encrypt_into(DATA, whole)
c = aesio.AES(KEY, aesio.MODE_CBC, IV)
halves = bytearray(16), bytearray(16)
c.encrypt_into(DATA[:16], halves[0])
c.encrypt_into(DATA[16:], halves[1])
print("cbc split", whole == halves[0] + halves[1])
empty = bytearray()
c.encrypt_into(b"", empty)

# CTR: every call starts a fresh keystream block, the counter carries on.
one = bytearray(16)
aesio.AES(KEY, aesio.MODE_CTR, IV).encrypt_into(DATA[:16], one)
c = aesio.AES(KEY, aesio.MODE_CTR, IV)
p1, p2 = bytearray(10), bytearray(6)
c.encrypt_into(DATA[:10], p1)
c.encrypt_into(DATA[10:16], p2)
print("ctr split", one[:10] == p1, one[10:] == p2)
d = aesio.AES(KEY, aesio.MODE_CTR, IV)
b1, b2 = bytearray(10), bytearray(6)
d.decrypt_into(p1, b1)
d.decrypt_into(p2, b2)
print("ctr back", b1 + b2 == DATA[:16])
# The counter carries across its whole 128 bits.
top = aesio.AES(KEY, aesio.MODE_CTR, b"\xff" * 16)
two = bytearray(32)
top.encrypt_into(bytes(32), two)
ref = aesio.AES(KEY)
k1, k2 = bytearray(16), bytearray(16)
ref.encrypt_into(b"\xff" * 16, k1)
ref.encrypt_into(bytes(16), k2)
print("ctr wraps", two == k1 + k2)

# In place: the source may be the destination.
buf = bytearray(DATA)
aesio.AES(KEY, aesio.MODE_CBC, IV).encrypt_into(buf, buf)
print("in place", buf == whole)

# rekey: a new key, and a zero chaining block unless an IV is given.
r = aesio.AES(bytes(32), aesio.MODE_CBC, IV)
r.rekey(KEY, IV=IV)
again = bytearray(32)
r.encrypt_into(DATA, again)
print("rekey", again == whole, r.mode)
r.rekey(KEY)
zero = bytearray(32)
r.encrypt_into(DATA, zero)
z = bytearray(32)
aesio.AES(KEY, aesio.MODE_CBC, bytes(16)).encrypt_into(DATA, z)
print("rekey without IV", zero == z)
fails(r.rekey, KEY, IV[:8])
fails(r.rekey, b"short")

# The mode property changes only the mode.
m = aesio.AES(KEY, aesio.MODE_CBC, IV)
m.mode = aesio.MODE_CTR
print(m.mode)
ctr = bytearray(16)
m.encrypt_into(DATA[:16], ctr)
print("mode change keeps IV", ctr == one)
fails(setattr, m, "mode", 4)
print(m.mode)
