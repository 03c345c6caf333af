# Dictionaries keyed by text made afresh each time (split words, joined
# strings): lookups find the key of the same text however the key was made,
# and never one of another text, as keys come and go and the table grows.
def fresh(s):
    # A new str record with the text of s (not the interned literal).
    return "".join(list(s))

d = {}
words = ("alpha3 beta4 gamma5 delta6 " * 3 + "ab ba abc acb bca cab").split()
for w in words:
    d[w] = d.get(w, 0) + 1
print(sorted(d.items()))
print([d.get(fresh(w)) for w in ("alpha3", "cab", "missing", "ab", "ba")])

# Texts of one length whose hashes may meet: each finds only itself.
keys = [fresh("k%03d" % i) for i in range(300)]
t = {}
for i, k in enumerate(keys):
    t[k] = i
print(all(t[fresh("k%03d" % i)] == i for i in range(300)), len(t))
print(fresh("k300") in t, fresh("k29") in t)

# Deleting and re-adding: a deleted key is not found at its old place.
for i in range(0, 300, 3):
    del t[fresh("k%03d" % i)]
print(len(t), fresh("k000") in t, fresh("k001") in t, t.get(fresh("k003")))
for i in range(0, 300, 6):
    t[fresh("k%03d" % i)] = -i
print(len(t), t[fresh("k006")], t.get(fresh("k003")), t[fresh("k299")])

# Interned and made-afresh keys of one text are one key.
m = {"alpha3": 1}
m[fresh("alpha3")] += 1
m[fresh("new")] = 5
print(m["alpha3"], m["new"], len(m))
print(m.pop(fresh("alpha3")), "alpha3" in m, m.setdefault(fresh("new"), 0))

# Growing the table between lookups of the same texts.
g = {}
for r in range(5):
    for i in range(40 * (r + 1)):
        k = fresh("w%d" % i)
        g[k] = g.get(k, 0) + 1
print(len(g), g[fresh("w0")], g[fresh("w199")], sum(g.values()))

# One text looked up in turn in maps where it sits at different slots, or
# is absent, or where its last slot is past the table's end or holds another
# text: each map answers for itself.
big = {}
for i in range(500):
    big[fresh("v%d" % i)] = i
small = {fresh("v7"): "s7", fresh("v499"): "s499"}
other = {fresh("x%d" % i): i for i in range(50)}
out = []
for r in range(3):
    for k in ("v7", "v499", "v250", "x3", "v7"):
        out.append((big.get(fresh(k)), small.get(fresh(k)), other.get(fresh(k))))
print(out[:5], out == out[:5] * 3)
del big[fresh("v250")]
print(big.get(fresh("v250")), fresh("v250") in big, len(big))
big[fresh("v250")] = -250
small[fresh("v250")] = "s250"
print(big[fresh("v250")], small[fresh("v250")], small.pop(fresh("v7")), small.get(fresh("v7")))
# Keys of one text made as an interned literal and as a fresh record.
mixed = {"v1": 1, fresh("v2"): 2}
print(mixed.get(fresh("v1")), mixed.get("v2"), mixed.get(fresh("v2")), sorted(mixed))
