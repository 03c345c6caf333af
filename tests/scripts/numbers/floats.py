# Floats and complex numbers: printed text (the shortest text that reads back
# to the stored single-precision value), parsing, floor division, powers.
print(0.1, -0.0, 1e15, 1e16, 1/3, 2/3, 1.0, 100.0, 1e-5, 0.0001, 1e400, -1e400)
print(float('  -Inf '), float('nan'), float('1_000.5'), float('.5'), float(b'2e3'), float(7), float())
print(3.14159, 2.5e-8, 6.02e23, 123456.789, 16777216.0, 3.4028235e38, 1.17549435e-38)
for text in ['0.1', '0.2', '0.3', '1.5', '2.675', '1e-10', '9.99e-05', '1234567.0', '0.000123456']:
    print(text, float(text), float(str(float(text))) == float(text))
try:
    float('1e')
except ValueError as e:
    print('ValueError:', e)
print(-7.0 // 2, -7.0 % 2, 7.0 % -2, 0.0 % -2, divmod(7.5, 2), divmod(-7, 2.0), 7.5 // -2)
try:
    1.0 // 0
except ZeroDivisionError as e:
    print('ZeroDivisionError:', e)
print((-8.0) ** (1 / 3), 2.0 ** 10, (-2.0) ** 3, 4 ** 0.5, 2 ** -2)
try:
    0.0 ** -1
except ZeroDivisionError as e:
    print('ZeroDivisionError:', e)
print(hash(2.0) == hash(2), hash(2.5), hash(float('inf')), hash(-float('inf')), hash(float('nan')))
print(1.5 == 1.5, float('nan') == float('nan'), 1 < 1.5 < 2, abs(-2.5), -(-0.5), bool(0.0))
print(complex('1+2j'), complex('j'), complex(0, 3), complex(-0.0, 2), complex(1, -2), complex(1j, 1j))
print((1 + 2j) * (3 - 1j), (1 + 2j) / (1 + 1j), abs(3 + 4j), (1 + 2j).real, (1 + 2j).imag, -(1 + 2j))
print(0j ** 0, 0j ** 2, 1 + 2j == 1 + 2j, 2 + 0j == 2, complex(' -1.5e3-2.5J '))
for bad in ['1+2', '1j+2j']:
    try:
        complex(bad)
    except ValueError as e:
        print('ValueError:', e)
try:
    1j // 1
except TypeError as e:
    print('TypeError:', e)
try:
    (1 + 1j) / 0
except ZeroDivisionError as e:
    print('ZeroDivisionError:', e)
try:
    0j ** -1
except ZeroDivisionError as e:
    print('ZeroDivisionError:', e)
