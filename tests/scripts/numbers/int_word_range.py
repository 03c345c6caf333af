# Integer operations around the small-int and machine-word boundaries (30,
# 31, 47, 48 and 63 bits), every sign combination: results must be those of
# unbounded integers.
edges = []
for bits in (29, 30, 31, 32, 46, 47, 48, 49, 62, 63, 64):
    for d in (-1, 0, 1):
        edges.append((1 << bits) + d)
vals = []
for e in edges:
    vals.append(e)
    vals.append(-e)
vals += [0, 1, -1, 3, -7, 12345]

acc = 0
lines = 0
for a in vals:
    for b in vals:
        r = [a + b, a - b, a * b, a & b, a | b, a ^ b, a < b, a == b, a >= b]
        if b:
            r += [a // b, a % b]
        if 0 <= b < 70:
            r.append(a >> b)
        for x in r:
            acc = (acc * 31 + int(x)) % 1000000007
        lines += 1
print(lines, acc)
print((1 << 47) * (1 << 17), -(1 << 47) // 3, (-(1 << 47)) % 7, ((1 << 48) - 1) & -256)
print((1 << 40) >> 100, (-(1 << 40)) >> 100, (1 << 31) * (1 << 31) - 1)
