# Who may write VELORDISK: at start-up the USB host does and Python sees a
# read-only drive; remount hands the drive to Python and back.
import os
import storage

fs = storage.getmount("/")


def attempt(what, f, *args):
    try:
        f(*args)
        print(what, "ok")
    except OSError as e:
        print(what, "OSError", e.errno)


def try_writes():
    attempt("utime", os.utime, "/code.py", (1600000000, 0))
    attempt("open w", open, "/x.txt", "w")
    attempt("open a", open, "/code.py", "a")
    attempt("mkdir", os.mkdir, "/newdir")
    attempt("rename", os.rename, "/code.py", "/c.py")
    attempt("remove", os.remove, "/settings.toml")
    attempt("rmdir", os.rmdir, "/lib")
    try:
        fs.label = "NEW"
        print("label ok")
    except OSError as e:
        print("label OSError", e.errno)


print(fs.readonly, open("/code.py").read().strip())
try_writes()

storage.remount("/", readonly=False)
print(fs.readonly)
try_writes()
print(fs.label, sorted(os.listdir("/")))
os.rename("/c.py", "/code.py")
os.rmdir("/newdir")
os.remove("/x.txt")
with open("/settings.toml", "w"):
    pass
os.mkdir("/lib")
fs.label = "VELORDISK"

storage.remount("/", True)
print(fs.readonly)
attempt("open w", open, "/x.txt", "w")
storage.remount("/", readonly=True, disable_concurrent_write_protection=True)
print(fs.readonly)
attempt("open w", open, "/x.txt", "w")
os.remove("/x.txt")
attempt("remount inside", storage.remount, "/lib")
attempt("remount missing", storage.remount, "/nowhere")

try:
    storage.erase_filesystem(extended=True)
except NotImplementedError as e:
    print(e)
for f in (storage.disable_usb_drive, storage.enable_usb_drive, storage.unsafe_disable_usb_drive):
    try:
        f()
    except RuntimeError as e:
        print(e)
