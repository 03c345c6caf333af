# The os module over VELORDISK: directories, the current directory and
# relative paths, rename, stat and statvfs, utime, and the other members.
import os
import storage

storage.remount("/", readonly=False)


def attempt(f, *args):
    try:
        r = f(*args)
        print("ok" if r is None else r)
    except OSError as e:
        print("OSError", e.errno)


print(sorted(os.listdir()) == sorted(os.listdir("/")), "lib" in os.listdir("/"), os.sep)
os.mkdir("/d")
os.mkdir("d/e/")
print(os.listdir("/d"), os.listdir("/d/"), os.listdir(b"/d"))
attempt(os.mkdir, "/d")
attempt(os.mkdir, "/")
attempt(os.rmdir, "/code.py")
attempt(os.remove, "/d")
attempt(os.rmdir, "/d")
attempt(os.listdir, "/nope")
attempt(os.remove, "/nope")

# chdir: relative paths, "." and "..", and a failed change that changes nothing.
os.chdir("d")
print(os.getcwd(), os.listdir())
attempt(os.chdir, "nothere")
attempt(os.chdir, "/code.py")
print(os.getcwd(), os.listdir())
with open("rel.txt", "w") as f:
    f.write("relative")
print(open("/d/rel.txt").read(), os.stat("rel.txt")[6])
for path in ("..", "/d/e/../e/.", "../../..", "/lib/../d/./", "./e", "/", "lib/"):
    os.chdir(path)
    print(repr(path), os.getcwd())
os.chdir("/")

# rename replaces an existing file; renaming a file to itself or changing only
# the case of its name keeps it.
with open("/a", "w") as f:
    f.write("A")
with open("/b", "w") as f:
    f.write("BB")
os.rename("/a", "/b")
print("a" in os.listdir("/"), open("/b").read())
os.rename("b", "b")
print(open("/b").read())
os.rename("/b", "/B")
print([n for n in os.listdir("/") if n in ("b", "B")], open("/B").read())
os.rename("/d/rel.txt", "/d/e/moved.txt")
print(os.listdir("/d"), os.listdir("/d/e"))
attempt(os.rename, "/B", "/d")
attempt(os.rename, "/nope", "/x")

# stat and statvfs.
print(os.stat("/"))
print(os.stat("/d")[0], os.stat("/B")[0], os.stat("/B")[6], os.stat("/lib/../B")[6], os.stat("/code.py")[7])
st = os.statvfs("/")
print(st[0], st[9], st[2] > 3000, st[3] == st[4])
attempt(os.stat, "/nope")

# utime sets the modification time from the first item; times outside the
# FAT range are refused and leave the entry as it was.
os.utime("/B", (1600000000, 0))
print(os.stat("/B")[8])
attempt(os.utime, "/B", (100, 100))
attempt(os.utime, "/B", (2 ** 40, 0))
print(os.stat("/B")[8])
for bad in ((1, 2, 3), [1, 2], (1.5, 2)):
    try:
        os.utime("/B", bad)
    except TypeError:
        print("TypeError")

os.remove("/B")
os.unlink("/d/e/moved.txt")
os.rmdir("/d/e")
os.rmdir("/d/")
print(sorted(os.listdir()))

u = os.uname()
print(u)
print(u.sysname, u.machine == u[4], len(u))
print(len(os.urandom(7)), os.urandom(0))
print(os.getenv("NOT_SET"), os.getenv("NOT_SET", 5))
os.sync()
try:
    os.stat(5)
except TypeError as e:
    print(e)
