# Division of long integers by divisors of one, two and three 16-bit digits
# (the sizes take different paths), every sign combination, odd and even
# digit counts: quotient and remainder must agree with unbounded arithmetic.
nums = [3 ** 200, 3 ** 201, 7 ** 150 + 12345, (1 << 160) - 1, (1 << 161), 10 ** 45 + 7]
divs = [1, 7, 65535, 65536, 65537, 123456789, (1 << 31) - 1, 1 << 31, (1 << 32) - 1, 1 << 32, (1 << 40) + 3]
acc = 0
for n in nums:
    for d in divs:
        for a, b in ((n, d), (-n, d), (n, -d), (-n, -d)):
            q, r = divmod(a, b)
            assert q * b + r == a
            acc = (acc * 131 + q % 1000000007 + r % 998244353) % (1 << 61)
print(acc)
print(3 ** 200 // 123456789 % 10 ** 20, -(3 ** 201) % 4294967295)
