# VfsFat on Python block devices, mounting and unmounting, and the devices'
# edge cases: unformatted, old-style, read-only, failing, odd sector sizes.
import os
import storage

storage.remount("/", readonly=False)

class RAMDev:
    def __init__(self, blocks, sector_size=512):
        self.data = bytearray(blocks * 512)
        self.sector_size = sector_size
        self.fail_read = False
        self.fail_write = False

    def readblocks(self, n, buf):
        if self.fail_read:
            raise ValueError("device gone")
        buf[:] = self.data[n * 512:n * 512 + len(buf)]

    def writeblocks(self, n, buf):
        if self.fail_write:
            return 5
        self.data[n * 512:n * 512 + len(buf)] = buf

    def ioctl(self, op, arg):
        if op == 4:
            return len(self.data) // 512
        if op == 5:
            return self.sector_size


def attempt(f, *args):
    try:
        r = f(*args)
        print("ok" if r is None else r)
    except OSError as e:
        print("OSError", e.errno)


# An unformatted device mounts only with mkfs.
dev = RAMDev(256)
v = storage.VfsFat(dev)
attempt(v.mount, False, False)
attempt(v.mount, False, True)
print(v.ilistdir("/") is not None, list(v.ilistdir("/")))
dev = RAMDev(256)
storage.VfsFat.mkfs(dev)
v = storage.VfsFat(dev)
print(repr(v.label), v.readonly, v.statvfs("/"))
v.label = "RAMDISK"
print(v.label)

# Mounted at /sd it hides the placeholder; paths below it reach it.
storage.mount(v, "/sd")
print(storage.getmount("/sd") is v, storage.getmount("/").label, os.listdir("/sd"))
with open("/sd/a.txt", "w") as f:
    f.write("on ram")
with open("/sdx", "w") as f:
    f.write("on flash")
print(os.listdir("/sd"), open("/sd/a.txt").read(), open("/sdx").read(), "sdx" in os.listdir("/"))
print(os.stat("/sd")[0], os.statvfs("/sd")[2], os.statvfs("/")[2] > 1000)
attempt(os.mkdir, "/sd")
attempt(os.rename, "/sd/a.txt", "/a.txt")
attempt(os.rename, "/sdx", "/sd/sdx")
os.remove("/sdx")
os.chdir("/sd")
print(os.getcwd(), os.listdir(), open("a.txt").read())

# Mount errors.
try:
    storage.mount(storage.VfsFat(RAMDev(128)), "/nodir")
except RuntimeError as e:
    print(e)
attempt(storage.mount, storage.VfsFat(dev), "/")
os.mkdir("/sd/inner")
attempt(storage.mount, storage.VfsFat(dev), "/sd/inner")
try:
    storage.mount(os, "/sd")
except TypeError:
    print("TypeError")
attempt(storage.getmount, "/lib")

# Unmounting by path or by object; the placeholder shows again.
storage.umount("/sd")
print(os.listdir("/sd"))
attempt(storage.umount, "/sd")
attempt(storage.umount, v)
storage.mount(v, "/sd")
storage.umount(v)
print(os.listdir("/sd"))
os.chdir("/")

# An exception raised by the device reaches the caller; a device error code
# becomes EIO; afterwards the volume works again.
storage.mount(v, "/sd")
for i in range(8):
    with open("/sd/f%d" % i, "w") as f:
        f.write("x" * 600)
fresh = storage.VfsFat(dev)
dev.fail_read = True
try:
    fresh.stat("/f7")
except ValueError as e:
    print("raised:", e)
try:
    open("/sd/f3").read()
except ValueError as e:
    print("raised:", e)
dev.fail_read = False
dev.fail_write = True
try:
    with open("/sd/new", "w") as f:
        f.write("y" * 2000)
except OSError as e:
    print("write", e.errno)
dev.fail_write = False
print(open("/sd/f3").read(4), len(fresh.open("/f7", "r").read()))
storage.umount("/sd")


# A device with count and sync instead of ioctl.
class OldDev:
    def __init__(self, blocks):
        self.data = bytearray(blocks * 512)
        self.syncs = 0

    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]

    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf

    def count(self):
        return len(self.data) // 512

    def sync(self):
        self.syncs += 1


old = OldDev(200)
storage.VfsFat.mkfs(old)
ov = storage.VfsFat(old)
with ov.open("/z", "w") as f:
    f.write("old")
print(ov.open("/z", "r").read(), old.syncs > 0)


# Without writeblocks the volume is read-only from the start.
class RODev:
    def __init__(self, data):
        self.data = data

    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]

    def ioctl(self, op, arg):
        if op == 4:
            return len(self.data) // 512


ro = storage.VfsFat(RODev(old.data))
print(ro.open("/z", "r").read())
attempt(ro.open, "/q", "w")
attempt(ro.mkdir, "/q")

# Only 512-byte sectors: a device reporting another size is refused.
for size in (4096, 256, 1 << 20):
    attempt(storage.VfsFat, RAMDev(64, size))
    attempt(storage.VfsFat.mkfs, RAMDev(64, size))
