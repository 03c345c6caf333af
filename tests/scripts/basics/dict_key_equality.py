# Lookups decide key equality as Python does, whatever shortcuts the table
# takes: objects equal to strings or numbers find their entries. (A table
# whose keys are all interned names answers only to strings.)
class K:
    def __hash__(self):
        return hash("abc")

    def __eq__(self, other):
        return other == "abc"


d = {"abc": 1}
print(K() in d)
d2 = {K(): 2}
print(d2["abc"])
print({1: "one"}[True], {1: "one"}[1.0], {2.0: "two"}[2])
s = {"abc", 5}
print(K() in s, 5.0 in s, "ab" + "c" in s, "abd" in s)
# Many string keys sharing few hash values: every one is found, none twice.
keys = ["k%d" % i for i in range(600)]
m = {}
for i in range(len(keys)):
    m[keys[i]] = i
print(len(m), all(m["k%d" % i] == i for i in range(600)), "k600" in m)
for k in keys[::2]:
    del m[k]
print(len(m), sum(m.values()), "k0" in m, "k1" in m)
