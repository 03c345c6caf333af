if a:
    pass
elif b:
	pass
else:
    pass
while x: break
else: continue
for i, (j, *k) in enumerate(z): del i, j[0]
try:
    raise E from e
except (A, B) as err:
    assert err, "message"
except:
    raise
else:
    return 1, 2
finally:
    nonlocal q
with open(f) as g, h: yield from g
def f(a: int = 1, *, b: str) -> bool: return a; x = 1
x = y = z = yield
x += 1; x -= 1; x *= 1; x @= 1; x /= 1; x //= 1; x %= 1; x **= 1; x >>= 1; x <<= 1; x &= 1; x ^= 1; x |= 1
x: list[int] = []
