# %-formatting, str.format and f-strings.
print('%5.2f|%-4d|%x' % (3.14159, 7, 255))
print('%5s|%-5s|' % ('ab', 'cd'), '%c%c' % (65, 'z'), '%r' % 'a', '%(a)s' % {'a': 1})
print('%s' % {'a': 1}, '%s %(a)s' % {'a': 1}, '%05d' % -42, '%#o' % 8, '%.1s' % 'abc', '%d' % 3.9)
print('%+d % d %i %u' % (5, 5, -3, 4), '%#x %#X %X' % (255, 255, -255), '%*d|%-*s|%.*f' % (5, 42, 3, 'a', 2, 3.14159))
print('%e %E %g %G' % (12345.678, 0.000123, 0.00001, 1e20), '%.3d' % 7, '%x' % 2**70, '%5.1f%%' % 99.5)
print(b'%s|%r' % (b'x', b'x'), '%s' % b'x')
for pattern, args in [('%s', ()), ('%d', (1, 2)), ('%(a)s %s', {'a': 1}), ('%(a', {'a': 1}), ('%', ()),
                      ('%z', 1), ('%c', 'ab'), ('%(a)s', (1,))]:
    try:
        print(pattern % args)
    except (TypeError, ValueError) as e:
        print(type(e).__name__ + ':', e)
print('{:>10,}'.format(1234567), '{:08.3f}'.format(-3.14159), '[{:^7}]'.format('ab'), '{:x<4}'.format(1))
print('{:+d}'.format(5), '{:c}'.format(97), '{:%}'.format(0.5), '{}'.format([1]), '{!r}'.format('a'))
print('{:{w}}|'.format(1, w=5), '{:{}.{}f}'.format(3.14159, 8, 2), '{1}{0}{1}'.format('a', 'b'), '{x}{y}'.format(x=1, y=2))
print('{:,} {:_x} {:#b} {:#o} {:08,}'.format(2**40, 2**40, 5, 8, 1234), '{{}} {{{}}}'.format(1))
print('{:*^9}|{:*=+6}|{:<+4}|{:.2}|{:e}'.format('mid', -5, 5, 'abc', 5), b'<{}>'.format(1))
# Mixing automatic and manual field numbering: the exact messages.
manual = 'manual field speci' + 'fication'
for fmt, want in [('{0}{}', "can't switch from %s to automatic field numbering" % manual),
                  ('{}{0}', "can't switch from automatic field numbering to %s" % manual)]:
    try:
        fmt.format(1, 2)
    except ValueError as e:
        print('ValueError', str(e) == want)
for fmt, args in [('{a.b}', ()), ('{5}', (1,)), ('}', ()), ('{', ()),
                  ('{!x}', (1,)), ('{:s}', (1,)), ('{:=5}', ('a',)), ('{:+s}', ('a',)), ('{:z}', (1,))]:
    try:
        print(fmt.format(*args, a=1))
    except (TypeError, ValueError, IndexError, NotImplementedError) as e:
        print(type(e).__name__ + ':', e)
x, name, pi = 2**70, 'world', 3.14159
print(f'hello {name}!', f'{x:_x}', f'{pi:.2f}', f'{name!r:>9}', f'{x % 1000}', f'{{literal}}', f'{pi * 2:{4 + 4}.3}')
print(bytearray(b'[{:>4}]').format(7), b'%d%%' % 50)
