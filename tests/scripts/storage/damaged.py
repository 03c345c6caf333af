# Damaged volumes: bytes scribbled over the boot record, the FAT, the
# directories and the data of a small volume, round after round. Every
# operation either works or raises OSError; nothing else may happen.
import storage


class RAMDev:
    def __init__(self, data):
        self.data = data

    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]

    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf

    def ioctl(self, op, arg):
        if op == 4:
            return len(self.data) // 512


dev = RAMDev(bytearray(400 * 512))
storage.VfsFat.mkfs(dev)
v = storage.VfsFat(dev)
v.mkdir("/d")
v.mkdir("/d/e")
for i in range(12):
    with v.open("/d/f%d.txt" % i if i % 2 else "/g%d.bin" % i, "w") as f:
        f.write(("line %d\n" % i) * (i * 40 + 1))
pristine = bytes(dev.data)

seed = 12345


def rnd(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed % n


def walk(fs, path, depth):
    if depth > 6:
        return
    for name, kind, _, size in fs.ilistdir(path):
        p = path + "/" + name
        if kind == 0x4000:
            walk(fs, p, depth + 1)
        else:
            with fs.open(p, "rb") as f:
                f.read()
                f.seek(size // 2)
                f.read(100)


unmountable = 0
failed_ops = 0
for r in range(80):
    dev.data[:] = pristine
    if r % 8 == 0:
        # the boot record's fields
        dev.data[11 + rnd(30)] = rnd(256)
    for k in range(1 + rnd(24)):
        sector = rnd(80) if rnd(4) else rnd(400)
        dev.data[sector * 512 + rnd(512)] = rnd(256)
    try:
        fs = storage.VfsFat(dev)
        fs.mount(False, False)
    except OSError:
        unmountable += 1
        continue
    for op in range(5):
        try:
            if op == 0:
                walk(fs, "", 0)
            elif op == 1:
                with fs.open("/new.txt", "w") as f:
                    f.write("n" * 3000)
            elif op == 2:
                fs.rename("/g0.bin", "/d/moved.bin")
            elif op == 3:
                fs.remove("/g2.bin")
            else:
                fs.statvfs("/")
                fs.stat("/d/e")
                fs.mkdir("/d/e/x")
        except OSError:
            failed_ops += 1
print("rounds done", unmountable > 0, failed_ops > 0)

# A device full of noise is not a volume.
noise = bytearray(64 * 512)
for i in range(len(noise)):
    noise[i] = rnd(256)
noise[510] = 0x55
noise[511] = 0xAA
try:
    storage.VfsFat(RAMDev(noise)).mount(False, False)
except OSError as e:
    print("noise:", e.errno)
