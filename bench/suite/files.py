# Files: writing lines and blocks, reading them back whole, by line and in
# chunks, seeking about, on the board's drive (a temporary file elsewhere).
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 12
for _round in range(REPEAT):
    import os

    try:
        import storage

        storage.remount("/", readonly=False)
        path = "/bench.tmp"
    except ImportError:
        import tempfile

        path = os.path.join(tempfile.gettempdir(), "velorin-bench-%d.tmp" % os.getpid())

    total = 0
    block = bytes(range(256)) * 16
    for rnd in range(12):
        with open(path, "w") as f:
            for i in range(400):
                f.write("line %d of round %d\n" % (i, rnd))
        with open(path) as f:
            for line in f:
                total += len(line)
        with open(path) as f:
            total += len(f.read()) + len(f.readlines())
        with open(path, "wb") as f:
            for i in range(24):
                f.write(block)
        with open(path, "rb") as f:
            while True:
                chunk = f.read(1000)
                if not chunk:
                    break
                total += chunk[0] + len(chunk)
            for pos in range(0, 98304, 4093):
                f.seek(pos)
                total += f.read(1)[0]
        total &= 0xFFFFFFF
    os.remove(path)
print("checksum", total)
