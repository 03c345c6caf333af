"""End-to-end: the VELORDISK drive as the host tools see it in the flash
image. A blank board formats it with its default files; boot_out.txt is
written by the boot pass and rewritten only when its text changes; programs
put on the drive run (code.txt before code.py, the two-extension fallback
with its warning); a volume made by the host is used as it is; a damaged
drive does not bring the board down; mounts and the current directory made
by a program are gone in the next pass; erasing the drive makes a new one."""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import Board, WAIT_TEXT, check  # noqa: E402

PART = 0xE28000        # the partition's offset in the flash
PART_SECTORS = 3768    # 512-byte sectors in it
FLASH_SIZE = 16 * 1024 * 1024
VERSION = b"Halvane Velorin 10.4.0-alpha.2 on 2026-09-16; MIMXRT1170-EVK with mimxrt1176"
ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def drive(img):
    return "%s@@%d" % (img, PART)


def mtools(*args, inp=None):
    r = subprocess.run(list(args), input=inp, capture_output=True, env=ENV, timeout=30)
    check(r.returncode == 0, (args, r.stdout, r.stderr))
    return r.stdout


def read_file(img, name):
    return mtools("mtype", "-i", drive(img), "::" + name)


def put_file(img, name, data):
    tmp = img + ".put"
    with open(tmp, "wb") as f:
        f.write(data)
    mtools("mcopy", "-o", "-i", drive(img), tmp, "::" + name)
    os.remove(tmp)


def names(img, path="/"):
    out = mtools("mdir", "-b", "-i", drive(img), "::" + path).decode()
    return sorted(line.rstrip("/").split("/")[-1] for line in out.splitlines() if line)


def fsck(img, tmp):
    part = os.path.join(tmp, "part.img")
    with open(img, "rb") as f:
        f.seek(PART)
        data = f.read(PART_SECTORS * 512)
    with open(part, "wb") as f:
        f.write(data)
    r = subprocess.run(["fsck.fat", "-n", part], capture_output=True, timeout=30)
    check(r.returncode == 0, ("fsck.fat", r.stdout, r.stderr))


def boot(tmp, until=WAIT_TEXT):
    """Boots the board on tmp/disk.img up to the wait text; returns the board
    and what the console showed."""
    b = Board(tmp)
    return b, b.read_until(until)


def stop(b):
    b.ctl("quit")
    check(b.proc.wait(timeout=10) == 0, "exit status")


def flash_stats(b):
    return dict(line.split(" ", 1) for line in b.ctl("flash", "stats").splitlines())


def new_drive(tmp):
    """A freshly formatted drive, from a first boot on a blank chip."""
    b, seen = boot(tmp)
    stop(b)
    return os.path.join(tmp, "disk.img"), seen


def blank_board(tmp):
    img, seen = new_drive(tmp)
    check(b"code.py output:\r\nHello World!\r\n" in seen, seen)
    label = mtools("mlabel", "-s", "-i", drive(img), "::").decode()
    check("VELORDISK" in label, label)
    check(names(img) == sorted(["code.py", "settings.toml", "lib", "sd", "boot_out.txt", ".fseventsd",
                                ".metadata_never_index", ".Trashes", ".Trash-1000"]), names(img))
    check(names(img, "/.fseventsd") == ["no_log"], names(img, "/.fseventsd"))
    check(names(img, "/lib") == [], "lib is empty")
    check(read_file(img, "/code.py") == b'print("Hello World!")\n', "code.py")
    check(read_file(img, "/settings.toml") == b"", "settings.toml")
    check(read_file(img, "/sd/placeholder.txt") == b"SD cards mounted at /sd will hide this file from Python.\n",
          "placeholder")
    boot_out = read_file(img, "/boot_out.txt")
    check(re.fullmatch(re.escape(VERSION) + rb"\r\nBoard ID:nxp_mimxrt1170_evk\r\nUID:[0-9A-F]{64}\r\n", boot_out),
          boot_out)
    listing = mtools("mdir", "-i", drive(img), "::/").decode()
    check("2016-09-01  16:43" in listing, listing)
    fsck(img, tmp)

    # The same text again: boot_out.txt is left alone and nothing is written.
    b, seen = boot(tmp)
    st = flash_stats(b)
    check(st["programs"] == "0" and st["erases"] == "0", st)
    stop(b)
    check(read_file(img, "/boot_out.txt") == boot_out, "boot_out.txt unchanged")
    return boot_out


def programs_on_the_drive(tmp):
    img, _ = new_drive(tmp)
    put_file(img, "/boot.py", b"import storage\nprint('booting')\nstorage.remount('/', readonly=False)\n")
    put_file(img, "/code.py", b"import os\nwith open('/log.txt', 'w') as f:\n    f.write('written by code.py')\n"
                              b"print(sorted(os.listdir('/lib')), os.stat('/log.txt')[7])\n")
    put_file(img, "/lib/mod.py", b"x = 1\n")
    b, seen = boot(tmp)
    check(b"code.py output:\r\n['mod.py'] 1472748214\r\n" in seen, seen)
    stop(b)
    check(read_file(img, "/log.txt") == b"written by code.py", "file written by Python")
    boot_out = read_file(img, "/boot_out.txt")
    check(boot_out.endswith(b"\r\nboot.py output:\r\nbooting\r\n"), boot_out)
    fsck(img, tmp)

    # The capture stops at 512 bytes with a notice.
    put_file(img, "/boot.py", b"print('x' * 1000)\n")
    b, seen = boot(tmp)
    stop(b)
    boot_out = read_file(img, "/boot_out.txt")
    check(len(boot_out) == 512 and boot_out.endswith(b"xxx[truncated due to length]\n"), boot_out)
    mtools("mdel", "-i", drive(img), "::/boot.py")

    # code.txt comes before code.py; with only a two-extension name, that runs
    # and a warning follows.
    put_file(img, "/code.txt", b"print('from code.txt')\n")
    b, seen = boot(tmp)
    check(b"code.txt output:\r\nfrom code.txt\r\n" in seen, seen)
    stop(b)
    mtools("mdel", "-i", drive(img), "::/code.txt", "::/code.py")
    put_file(img, "/code.py.txt", b"print('doubled')\n")
    b, seen = boot(tmp)
    check(b"code.py.txt output:\r\ndoubled\r\nWARNING: Your code filename has two extensions\r\n" in seen, seen)

    # A program's mounts and current directory last only for its pass.
    stop(b)
    put_file(img, "/code.py", b"""import os, storage
class Dev:
    def __init__(self):
        self.data = bytearray(128 * 512)
    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]
    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf
    def ioctl(self, op, arg):
        return len(self.data) // 512 if op == 4 else None
d = Dev()
storage.VfsFat.mkfs(d)
storage.mount(storage.VfsFat(d), '/sd')
os.chdir('/lib')
print('in pass', os.listdir('/sd'), os.getcwd())
""")
    b, seen = boot(tmp)
    check(b"in pass [] /lib\r\n" in seen, seen)
    b.send(b"x")
    b.read_until(b">>> ")
    b.send(b"import os; print(os.listdir('/sd'), os.getcwd(), os.listdir()[0])\r")
    seen = b.read_until(b">>> ")
    check(b"['placeholder.txt'] / .fseventsd\r\n" in seen, seen)

    # Erasing the drive from Python resets the board onto a new drive.
    b.send(b"import storage; storage.erase_filesystem()\r")
    seen = b.read_until(WAIT_TEXT)
    check(b"code.py output:\r\nHello World!\r\n" in seen, seen)
    stop(b)
    check("log.txt" not in names(img) and names(img, "/lib") == [], names(img))
    fsck(img, tmp)


def host_made_volume(tmp):
    """A volume the host formatted is mounted unchanged."""
    part = os.path.join(tmp, "host.img")
    subprocess.run(["truncate", "-s", str(PART_SECTORS * 512), part], check=True)
    subprocess.run(["mkfs.fat", "-n", "HOSTDISK", part], capture_output=True, check=True)
    mtools("mcopy", "-i", part, "-", "::/code.py", inp=b"import os\nprint('host volume', sorted(os.listdir()))\n")
    img = os.path.join(tmp, "disk.img")
    with open(img, "wb") as f:
        f.write(b"\xff" * PART)
        with open(part, "rb") as p:
            f.write(p.read())
        f.write(b"\xff" * (FLASH_SIZE - PART - PART_SECTORS * 512))
    b, seen = boot(tmp)
    check(b"host volume ['boot_out.txt', 'code.py']\r\n" in seen, seen)
    stop(b)
    label = mtools("mlabel", "-s", "-i", drive(img), "::").decode()
    check("HOSTDISK" in label, label)


def damaged_drives(tmp):
    img, _ = new_drive(tmp)
    with open(img, "r+b") as f:
        # Garbage over the FAT and the root directory, boot record kept.
        f.seek(PART + 8 * 512)
        f.write(bytes((i * 37 + 11) & 0xFF for i in range(48 * 512)))
    b, seen = boot(tmp)
    check(b"Code done running." in seen, seen)
    b.send(b"x")
    b.read_until(b">>> ")
    b.send(b"import os\r")
    b.read_until(b">>> ")
    b.send(b"try:\r    os.listdir('/'); print('listed')\rexcept OSError as e:\r    print('err', e.errno)\r\r")
    seen = b.read_until(b">>> ")
    check(b"listed" in seen or b"err " in seen, seen)
    stop(b)

    # No volume at all (its boot record destroyed): a new one is made.
    with open(img, "r+b") as f:
        f.seek(PART)
        f.write(b"\x00" * 512)
    b, seen = boot(tmp)
    check(b"code.py output:\r\nHello World!\r\n" in seen, seen)
    stop(b)
    fsck(img, tmp)


def main():
    for scenario in (blank_board, programs_on_the_drive, host_made_volume, damaged_drives):
        with tempfile.TemporaryDirectory() as tmp:
            scenario(tmp)
    print("ok")


if __name__ == "__main__":
    main()
