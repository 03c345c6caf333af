# The sizes where small encodings end: calls with hundreds of arguments (as
# generated code makes them), starred targets past 255, long displays,
# long strings, big lists and dictionaries, deep but bounded recursion,
# and big integers thousands of digits long.
values = list(range(300))
call = 'collect(' + ', '.join(str(v) for v in values) + ')'


def collect(*args):
    return len(args), args[0], args[-1], sum(args)


print(eval(call))
print(eval('max(' + ', '.join(str(v * 7 % 301) for v in values) + ')'))
print(eval('collect(' + ', '.join('%d' % v for v in range(256)) + ', *range(3))'))
print(eval('"-".join([' + ', '.join(repr(str(v)) for v in range(260)) + '])')[-11:])
exec('first, *middle, ' + ', '.join('t%d' % i for i in range(280)) + ' = range(1000)')
print(first, len(middle), t0, t279)
table = eval('[' + ', '.join(str(v * v % 97) for v in range(700)) + ']')
print(len(table), table[-1], sum(table))
row = eval('(' + ', '.join('v%d' % (v % 3) for v in range(400)) + ',)', {'v0': 'a', 'v1': 'b', 'v2': 'c'})
print(len(row), ''.join(row[:6]), row[-1])

text = 'ab' * 30000
print(len(text), text.count('ba'), text[-3:], text.find('bb'), len(text.replace('a', 'xyz')))
del text  # (the board's heap is about 1.2 MiB: one big thing at a time)
parts = ','.join(str(i) for i in range(5000)).split(',')
print(len(parts), parts[1234], sum(int(p) for p in parts[:100]))
del parts
big_list = list(range(20000))
print(sum(big_list), big_list[-1], len(big_list[::3]), big_list[19999 // 2])
del big_list
d = {}
for i in range(2000):
    d['key%d' % i] = i
print(len(d), d['key1999'], sum(d.values()), 'key1500' in d, 'key2000' in d)
del d
s = set(range(0, 5000, 3)) & set(range(0, 5000, 5))
print(len(s), min(s), max(s))


def depth(n):
    return 0 if n == 0 else 1 + depth(n - 1)


print(depth(15))
n = 3 ** 5000
digits = str(n)
print(len(digits), digits[:12], digits[-12:], n % 1000003, int(digits) == n, (n * n) // n == n)
f = 1
for k in range(1, 400):
    f *= k
print(len(str(f)), str(f)[:15], f % (10 ** 9 + 7))
