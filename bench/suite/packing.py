# Binary packing: records packed into bytes with struct and unpacked again,
# in both byte orders, into a buffer at offsets, and viewed through
# memoryview and array.
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 5
for _round in range(REPEAT):
    import struct
    from array import array

    rec = "<HhIifB3s"
    big = ">QhHe"
    seed = 5
    values = []
    for i in range(200):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        values.append((seed % 65536, (seed % 60000) - 30000, seed, -seed, (seed % 1024) / 8, seed % 256,
                       b"abc" if seed % 2 else b"xy"))

    size = struct.calcsize(rec)
    buf = bytearray(size * len(values))
    total = 0
    for rnd in range(1000):
        for i, v in enumerate(values):
            b = struct.pack(rec, *v)
            u = struct.unpack(rec, b)
            total += u[0] + u[1] + (u[2] & 0xFFFF) + int(u[4]) + u[5] + len(u[6].rstrip(b"\0"))
            struct.pack_into(rec, buf, i * size, *v)
            q = struct.pack(big, v[2] * 1000, v[1], v[0], v[4])
            total += struct.unpack(big, q)[2]
        for i in range(0, len(values), 7):
            total += struct.unpack_from(rec, buf, i * size)[0]
        m = memoryview(buf)
        total += sum(m[0:64]) + len(array("H", bytes(m[0:size * 4])))
print("checksum", total)
