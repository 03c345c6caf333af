# Texts and bytes of 256 bytes or more (never interned) hash only when
# asked: equality, hashing, dictionary and set keys must not care how such a
# text was made, and texts around the 255/256 boundary behave alike.
base = "0123456789abcdef" * 16  # 256 bytes

def forms(s):
    # The same text made in different ways: each a new record.
    return [s, "".join(list(s)), s[:100] + s[100:], (s + "x")[:-1], str(s.encode(), "utf-8"), "%s" % s]

for n in (254, 255, 256, 257, 600):
    s = (base * 3)[:n]
    fs = forms(s)
    other = s[:-1] + ("X" if s[-1] != "X" else "Y")
    print(n, all(a == b for a in fs for b in fs), any(a == other for a in fs),
          len({hash(a) for a in fs}), all(a != other for a in fs))
    d = {fs[1]: n}
    print([d.get(a) for a in fs], d.get(other), other in d)
    st = set(fs)
    print(len(st), fs[3] in st, other in st)
    # Tuples holding such texts compare and hash item by item.
    t = {(fs[2], 1): "t"}
    print(t.get((fs[4], 1)), t.get((other, 1)), (fs[0], 2) == (fs[5], 2))

# Bytes the same way, including bytes sharing a text's data.
for n in (255, 256, 700):
    b = (base * 3).encode()[:n]
    bs = [b, bytes(list(b)), b[:10] + b[10:], bytes(b.decode(), "utf-8")]
    print(n, all(x == y for x in bs for y in bs), len({hash(x) for x in bs}),
          {bs[1]: 1}.get(bs[3]), b == b[:-1] + b"?")

# A long text against an equal-length one differing only at the start, and
# a long literal against the same text built at run time.
a = "A" + base[1:]
print(a == base, base == "".join(base), base < a, sorted([a, base])[0] == base)
lit = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
print(lit == base, hash(lit) == hash("".join(list(base))), {lit: 1}.get(forms(base)[1]))
