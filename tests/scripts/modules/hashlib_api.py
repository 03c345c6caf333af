# hashlib: names, digest sizes, digests that do not end the hash, and the
# argument checks.
import hashlib


def fails(f, *a):
    try:
        f(*a)
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


h = hashlib.new("sha256", b"a")
print(h.digest().hex())
h.update(b"b")
print(h.digest().hex(), h.digest() == h.digest())
s = hashlib.new("sha1")
print(s.digest_size, h.digest_size, s.digest().hex())
s.update(bytearray(b"abc"))
print(s.digest().hex(), hashlib.new("sha1", None).digest() == hashlib.new("sha1").digest())
for name in ("md5", "SHA256", "sha512", ""):
    fails(hashlib.new, name)
fails(hashlib.new, 5)
fails(hashlib.new, "sha1", "text")
fails(h.update, 7)
