# A full drive: writes fail with ENOSPC, and what was stored stays intact.
import os
import storage

storage.remount("/", readonly=False)
keep = bytes(range(256)) * 8
with open("/keep.bin", "wb") as f:
    f.write(keep)
free = os.statvfs("/")[3]

written = 0
f = open("/fill.bin", "wb")
try:
    while True:
        written += f.write(b"z" * 4096)
except OSError as e:
    print("fill:", e.errno)
f.close()
size = os.stat("/fill.bin")[6]
print(os.statvfs("/")[3], written <= size <= free * 512)
for what in ("text", "append"):
    try:
        with open("/more.txt", "w" if what == "text" else "a") as g:
            g.write("x" * 1000)
    except OSError as e:
        print(what, e.errno)
try:
    os.mkdir("/newdir")
except OSError as e:
    print("mkdir", e.errno)
print(open("/keep.bin", "rb").read() == keep, open("/code.py").read().strip())
zs = 0
with open("/fill.bin", "rb") as f:
    while True:
        chunk = f.read(8192)
        if not chunk:
            break
        zs += chunk.count(b"z")
print(zs == size)
os.remove("/fill.bin")
os.remove("/more.txt")
print(os.statvfs("/")[3] == free)
with open("/after.txt", "w") as f:
    f.write("room again")
print(open("/after.txt").read())
os.remove("/after.txt")
os.remove("/keep.bin")
