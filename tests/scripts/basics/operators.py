# Operator dispatch: special methods, reflected operands, in-place forms.
class V:
    def __init__(self, x):
        self.x = x
    def __add__(self, o):
        return V(self.x + (o.x if isinstance(o, V) else o))
    def __radd__(self, o):
        return V(o + self.x)
    def __sub__(self, o):
        return V(self.x - o.x)
    def __mul__(self, k):
        return V(self.x * k)
    def __eq__(self, o):
        return isinstance(o, V) and self.x == o.x
    def __lt__(self, o):
        return self.x < o.x
    def __neg__(self):
        return V(-self.x)
    def __repr__(self):
        return "V(%s)" % self.x if False else "V(" + str(self.x) + ")"
    def __len__(self):
        return abs(self.x)
    def __getitem__(self, i):
        return self.x * 10 + i
    def __contains__(self, item):
        return item == self.x

a, b = V(3), V(5)
print(a + b, a + 1, 1 + a, b - a, a * 4, -a)
print(a == V(3), a != b, a < b, b < a, sorted([b, a]))
print(len(V(-7)), a[2], 3 in a, 4 in a)

v = V(1)
v += 2
print(v)

class Acc:
    def __init__(self):
        self.items = []
    def __iadd__(self, item):
        self.items.append(item)
        return self

acc = Acc()
acc += 1
acc += 2
print(acc.items)

print(7 // 2, -7 // 2, 7 % -2, -7 % 2, 2 ** 10, 7 / 2)
print(5 & 3, 5 | 3, 5 ^ 3, ~5, 1 << 10, -16 >> 2)
print(divmod(17, 5), divmod(-17, 5))
print(not 0, not [], 3 is 3, None is not None)
print([1, 2] + [3], (1,) * 3, "ab" * 2, [0] * 4)
print(1 < 2 < 3, 3 > 2 > 2, 1 == 1.0)
