x = a + b * c - d / e // f % g ** -h @ i
y = a | b ^ c & d << 2 >> 1
z = not a or b and c if d else lambda q, *r, s=1, **t: q
w = [i for i in range(10) if i % 2 for j in i]
v = {k: v for k, v in items}, {a, *b}, (g for g in h)
u = a < b <= c > d >= e == f != g in h not in i is j is not k
t = x[1:2], x[::], x[a:b:c, ...], x[-1]
s = (y := 5), f(*args, **kw, key=val), f(x for x in y)
r = -(-(1)), ~2, +3.5, 1e10, 1j, 0x_ff, 0o17, 0b10, 1_000
q = True, False, None, ..., (), (1,), [], {}
