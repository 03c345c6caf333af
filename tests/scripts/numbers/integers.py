# Integers: small and big values, the operators across the boundary, the
# constructor, bytes, text in every base and hashing with equal floats.
print(2**30, type(2**30 - 1) is int, (2**40) // (2**20), -(-2**30), (-2**30) * -1)
print(-7 // 2, -7 % 2, 7 // -2, 7 % -2, -(2**40) // 3, -(2**40) % 3, divmod(-(2**70), 7))
print(-1 >> 100, 1 << 40, -1 << 31, (2**40) >> 39, -(2**40) >> 100)
print(-(2**40) & 0xFF, ~(2**40), (-(2**40)) | 1, (2**64 - 1) ^ (2**32), 2**40 & -2**20)
print(2 ** -1, (2**40) ** 2, 3 ** 100, (-3) ** 63, 0 ** 0, 10**30 / 10**28)
print(2**64 > 2**63, -2**64 < 5, 2**40 == 2.0**40, 2**40 + 0.5, 2**40 * 1j)
print(abs(-2**70), -(2**70), +(2**70), bool(2**70), 2**70 - 2**70)
x = 1
for i in range(1, 31):
    x *= i
print(x, x // 2**26, x % 1000003, len(str(x)))
try:
    1 << -1
except ValueError as e:
    print('ValueError:', e)
try:
    (2**70) // 0
except ZeroDivisionError as e:
    print('ZeroDivisionError:', e)
print(int('  12_3 '), int('z', 36), int('0x1f', 0), int('0x1f', 16), int('00', 0), int('-0b101', 0))
print(int(-3.9), int(1e20) > 10**19, int('123456789012345678901234567890'), int(True))
for bad in [("0x1f", 10), ("012", 0), ("", 10), ("1 2", 10)]:
    try:
        int(*bad)
    except ValueError as e:
        print('ValueError:', e)
try:
    int(float('nan'))
except ValueError as e:
    print('ValueError:', e)
try:
    int(float('inf'))
except OverflowError as e:
    print('OverflowError:', e)
print((1024).to_bytes(2, 'little'), (-1).to_bytes(2, 'big', signed=True), (2**40).to_bytes(6, 'big'))
try:
    (256).to_bytes(1)
except OverflowError as e:
    print('OverflowError:', e)
print(int.from_bytes(b'\x01\x00', 'big'), int.from_bytes(b'\xff' * 8, 'little'), (2**70).bit_length())
print(hex(2**70), oct(-2**40), bin(2**33 + 5), hex(-255))
print('{:,}'.format(2**40), '{:_x}'.format(2**40), '{:>30,}'.format(-2**70))
print(hash(-(2**40)) == 0, hash(2**32) == hash(2.0**32), hash(-2**33) == hash(-2.0**33))
d = {2**32: 'big', 2.0**40: 'float'}
print(d[2.0**32], d[2**40], 2**32 in {4294967296.0})
print([2] * 3, 3 * 'ab', 2 * (1, 2), (2**70) % 2**65 == 2**69 % 2**65)
