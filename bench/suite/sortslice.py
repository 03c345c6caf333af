# Sorting and slicing: lists of integers, tuples and strings from a
# pseudo-random source (never pre-sorted), slices, reversal and key sorts.
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 10
for _round in range(REPEAT):
    seed = 42


    def rnd():
        global seed
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        return seed


    total = 0
    for rnd_i in range(60):
        data = [rnd() % 100000 for _ in range(3000)]
        a = sorted(data)
        total += a[0] + a[-1] + a[len(a) // 2]
        b = data[:]
        b.sort(reverse=True)
        total += b[10]
        pairs = [(x % 97, x) for x in data[:800]]
        pairs.sort()
        total += pairs[0][1] + pairs[-1][1]
        names = ["n%d" % (x % 1000) for x in data[:600]]
        names.sort(key=len)
        total += len(names[0]) + len(names[-1])
        for i in range(0, len(data) - 50, 50):
            chunk = data[i:i + 50]
            total += chunk[::7][-1] + sum(chunk[1::5])
        total += sum(data[::-3][:100])
        total &= 0xFFFFFFF
print("checksum", total)
