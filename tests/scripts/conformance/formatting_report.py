# Formatting a report three ways: % formatting, str.format and f-strings,
# with widths, alignment, signs, zero padding, bases, thousands separators,
# repr and str conversions, and literal braces and percent signs.
rows = [('apples', 12, 345), ('kiwis', 7, -20), ('watermelons', 1234567, 0), ('figs', -3, 99999)]
print('%-12s|%8s|%7s' % ('item', 'count', 'delta'))
for name, count, delta in rows:
    print('%-12s|%8d|%+7d' % (name, count, delta))
print('%05d %5.3d %x %X %#x %o %#o %c %c %%' % (42, 7, 255, 255, 255, 8, 8, 65, 'z'))
print('%s %r %s %r' % ('text', 'text', [1, 'a'], ('t',)), '%d%%' % 50)
print('%3s|%-3s|%.2s|%5.1s|' % ('abcd', 'ab', 'abcd', 'xyz'))
print('{:<10}|{:>10}|{:^10}|'.format('left', 'right', 'mid'))
print('{:*<8}|{:_>8}|{:08d}|{:+d}|{: d}|{:,}|{:_}|{:x}|{:#b}|{:o}'.format('l', 'r', 42, 42, 42, 1234567, 1234567,
                                                                            255, 5, 8))
print('{0} {1} {0} {name}'.format('a', 'b', name='n'), '{}-{}'.format(1, 2), '{{literal}} {}'.format('x'))
print('{!r} {!s} {:>6} {:<6}|'.format('q', 'q', 12, -12))
width, prec = 9, 3
for name, count, delta in rows:
    share = count * 100 // sum(r[1] for r in rows)
    print(f'{name:>{width}} {count:>{width},} {delta:+06d} {share:3d}% {name[:prec]!r}')
n = 255
print(f'{n} {n:x} {n:#o} {n:b} {n * 2} {-n:5} {"quoted"} {n!r:>6} {{n}}', f'{"a" + "b"}{n % 7}')
print(str(12), repr(12), str('s'), repr('s'), str([1, '1']), repr((1, '1')), str(None), repr(True), str(2 ** 70))
print('|' + ' '.join('%3d' % i for i in range(12)) + '|')
table = [[i * j for j in range(1, 6)] for i in range(1, 6)]
for row in table:
    print(''.join('{:4}'.format(v) for v in row))
print('%-6s%6s' % ('ab', 'cd'), '%*d' % (5, 42), '%-*d|' % (5, 42), '%.*s' % (2, 'abcdef'))
try:
    print('%d' % 'x')
except TypeError:
    print('TypeError for %d with a str')
for fmt, args in (('%d %d', (1,)), ('%d', (1, 2)), ('{} {}', None), ('%z', (1,))):
    try:
        print(fmt % args if args is not None else fmt.format(1))
    except (TypeError, ValueError, IndexError) as e:
        print(type(e).__name__, 'for', fmt)
