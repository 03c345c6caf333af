# Builtins that keep machine integers, at the edges of the machine word:
# enumerate's counter, slices of ranges near the ends, round() with extreme
# digit counts.


def attempt(f):
    try:
        return f()
    except OverflowError:
        return 'OverflowError'


print(list(enumerate('abc', 2 ** 31 - 2)))
print(list(enumerate('ab', -2 ** 31)), list(enumerate('ab', 2 ** 30 - 1)), list(enumerate('xy', start=-1)))
e = enumerate(range(3), 2 ** 31 - 1)
print(next(e), next(e), next(e), attempt(lambda: next(e)) if False else 'done')

ranges = (range(0x7FFFFF00, 0x7FFFFFFF, 0x40), range(-0x7FFFFFFF, -0x7FFFFF00, 0x40),
          range(0x7FFFFFFE, -0x7FFFFFFF, -0x40000000), range(-2 ** 31, -2 ** 31 + 5), range(2 ** 31 - 5, 2 ** 31 - 1))
slices = (slice(2, None), slice(None, None, -1), slice(1, 3), slice(4, None), slice(None, None, 2 ** 30),
          slice(-1, None, -2), slice(10, 20), slice(None, -10), slice(None, None, 3), slice(-2, None))
for r in ranges:
    row = []
    for s in slices:
        sub = attempt(lambda: r[s])
        if sub == 'OverflowError':
            row.append(sub)
        else:
            row.append((list(sub) == list(r)[s], len(sub), list(sub)[:2], sub.step > 0))
    print(row)
print(range(0x7FFFFF00, 0x7FFFFFFF, 0x40)[2:], range(10)[2:8:2], range(0, 10, 3)[-1], list(range(0, 10, 4)[::2 ** 30]))
print(list(range(2 ** 31 - 1)[-2:]), range(2 ** 31 - 1)[2 ** 31 - 2], bool(range(-2 ** 31, 2 ** 31 - 1)),
      attempt(lambda: len(range(2 ** 31 - 1))), attempt(lambda: range(-2 ** 31, 2 ** 31 - 1)[0]))

print(round(5, -2 ** 31), round(-5, -2 ** 31), round(2 ** 100, -2 ** 31), round(2.5, -2 ** 31), round(-2.5, -2 ** 31),
      round(2.5, 2 ** 31 - 1))
print(round(5, -1), round(15, -1), round(25, -1), round(-15, -1), round(12345, -2), round(2 ** 100 + 5, -1) - 2 ** 100)
print(round(10 ** 30 + 5 * 10 ** 9, -10) == 10 ** 30, round(123, -3), round(500, -3), round(1500, -3), round(-500, -3))
print(round(7, -9), round(7, -10), round(7, -11), round(7, -12), round(7, -40), round(5 * 10 ** 20, -21),
      round(6 * 10 ** 20, -21), round(-6 * 10 ** 20, -21))
print(round(2 ** 62, -19), round(2 ** 62, -18), round(-2 ** 62, -19), round(2 ** 62, -20), round(2 ** 62, -30))
print(round(1250, -2), round(1350, -2), round(2.5), round(3.5), round(-0.5), round(1.25, 1), round(7, 2))
