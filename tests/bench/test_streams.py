"""End-to-end: Python writes its own drive. With boot.py handing the drive to
Python, code.py writes, appends, seeks, overwrites in place and grows files
past their end; after a reset (the volume mounted afresh) it reads them back
in text and binary. The same program run by CPython on a directory gives the
expected bytes: the board's reads, the host tools' reads of the image and
fsck.fat all have to agree with them. Then a FAT volume on a bytearray-backed
Python block device is formatted, mounted at /ram and filled, and is gone in
the next pass. The console's text stream refuses malformed UTF-8 as files
do, and the board's UART gives lines to readline and to iteration."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import VELORIN, Board, WAIT_TEXT, check  # noqa: E402
from test_velordisk import fsck, put_file, read_file, stop  # noqa: E402

# The writes, run as they stand on the board (root "/") and by CPython.
WRITES = r'''
def write_all(root):
    with open(root + "log.txt", "w") as f:
        for i in range(300):
            f.write("line %d of the log\n" % i)
    with open(root + "log.txt", "a") as f:
        f.write("appended\n")
        print("printed", 42, file=f)
    with open(root + "data.bin", "wb") as f:
        f.write(bytes(range(256)) * 40)
    with open(root + "data.bin", "r+b") as f:
        f.seek(1000)
        f.write(b"OVERWRITE")
        f.seek(-5, 2)
        f.write(b"TAIL!")
        f.seek(100, 1)
        f.write(b"past the end")
        f.seek(0)
        f.write(b"HEAD")
    with open(root + "text.txt", "w") as f:
        f.write("\u00e9\u20ac unicode\n")
    with open(root + "text.txt", "a") as f:
        f.write("more\n")
    with open(root + "empty.bin", "wb"):
        pass
    with open(root + "big.bin", "wb") as f:
        for i in range(60):
            f.write(bytes([i]) * 997)
    with open(root + "big.bin", "r+b") as f:
        f.seek(20000)
        f.write(b"x" * 5000)
        f.seek(59000)
        f.write(b"end" * 400)
    with open(root + "grown.bin", "wb") as f:
        f.write(b"abc")
        f.seek(3000)
        f.write(b"Z")
'''

NAMES = ["log.txt", "data.bin", "text.txt", "empty.bin", "big.bin", "grown.bin"]

CODE = WRITES + r'''
import os
if "log.txt" not in os.listdir("/"):
    write_all("/")
    print("written")
else:
    for name in %r:
        data = open("/" + name, "rb").read()
        h = 0
        for b in data:
            h = (h * 31 + b) & 0xFFFFFFFF
        print(name, len(data), h)
    with open("/log.txt") as f:
        lines = f.readlines()
    with open("/text.txt") as f:
        print(len(lines), lines[-1].strip(), repr(f.read()))
    with open("/data.bin", "rb") as f:
        f.seek(998)
        print(f.read(13), f.seek(-17, 2), f.read(5))
''' % (NAMES,)

BOOT = b"import storage\nstorage.remount('/', readonly=False)\n"


def digest(data):
    h = 0
    for b in data:
        h = (h * 31 + b) & 0xFFFFFFFF
    return h


def expected_files(tmp):
    """The files as CPython writes them."""
    d = os.path.join(tmp, "cpython") + "/"
    os.mkdir(d)
    env = {}
    exec(WRITES, env)
    env["write_all"](d)
    out = {}
    for name in NAMES:
        with open(d + name, "rb") as f:
            out[name] = f.read()
    return out


def files_written_by_python(tmp):
    expected = expected_files(tmp)
    b = Board(tmp, "--clock", "virtual")
    b.read_until(WAIT_TEXT)
    stop(b)
    img = os.path.join(tmp, "disk.img")
    put_file(img, "/boot.py", BOOT)
    put_file(img, "/code.py", CODE.encode())

    b = Board(tmp, "--clock", "virtual")
    seen = b.read_until(WAIT_TEXT)
    check(b"code.py output:\r\nwritten\r\n" in seen, seen)
    # A reset mounts the volume afresh; the same program now reads back.
    b.ctl("reset")
    seen = b.read_until(WAIT_TEXT).decode()
    for name in NAMES:
        want = "%s %d %d\r\n" % (name, len(expected[name]), digest(expected[name]))
        check(want in seen, (want, seen))
    check("302 printed 42 '\u00e9\u20ac unicode\\nmore\\n'\r\n" in seen, seen)
    data = expected["data.bin"]
    want = "%r %d %r\r\n" % (data[998:1011], len(data) - 17, data[-17:-12])
    check(want in seen, (want, seen))
    stop(b)

    # The host tools read the same bytes, and the volume is sound.
    for name in NAMES:
        check(read_file(img, "/" + name) == expected[name], name)
    fsck(img, tmp)


RAM = r'''
import os, storage

class RAMDisk:
    def __init__(self, blocks):
        self.data = bytearray(blocks * 512)
        self.ops = []

    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]

    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf

    def ioctl(self, op, arg):
        self.ops.append(op)
        if op == 4:
            return len(self.data) // 512

if "ram" not in os.listdir("/"):
    os.mkdir("/ram")
disk = RAMDisk(300)
storage.VfsFat.mkfs(disk)
storage.mount(storage.VfsFat(disk), "/ram")
os.mkdir("/ram/sub")
for i in range(5):
    with open("/ram/sub/f%d.txt" % i, "w") as f:
        f.write("file %d " % i * 100)
with open("/ram/notes.txt", "w") as f:
    f.write("on the RAM disk\n")
left_open = open("/ram/open.bin", "wb")
left_open.write(b"still open at the end of the pass")
print("ram", sorted(os.listdir("/ram")), os.listdir("/ram/sub"), open("/ram/sub/f3.txt").read(12))
print("mounted", storage.getmount("/ram").label == "", os.statvfs("/ram")[2] < 300, "notes.txt" in os.listdir("/"))
'''


def ram_disk(tmp):
    b = Board(tmp, "--clock", "virtual")
    b.read_until(WAIT_TEXT)
    stop(b)
    img = os.path.join(tmp, "disk.img")
    put_file(img, "/boot.py", BOOT)
    put_file(img, "/code.py", RAM.encode())
    b = Board(tmp, "--clock", "virtual")
    seen = b.read_until(WAIT_TEXT)
    check(b"ram ['notes.txt', 'open.bin', 'sub'] ['f0.txt', 'f1.txt', 'f2.txt', 'f3.txt', 'f4.txt'] file 3 file \r\n"
          in seen, seen)
    check(b"mounted True True False\r\n" in seen, seen)
    # The next pass (the prompt) finds no mount at /ram: only VELORDISK's
    # empty directory.
    b.send(b"x")
    b.read_until(b">>> ")
    b.send(b"import os, storage\r")
    b.read_until(b">>> ")
    b.send(b"try:\r    storage.getmount('/ram')\rexcept OSError as e:\r    print('none', e.errno, os.listdir('/ram'))\r\r")
    seen = b.read_until(b">>> ")
    check(b"none 22 []\r\n" in seen, seen)
    stop(b)
    check(read_file(img, "/code.py") == RAM.encode(), "code.py intact")
    fsck(img, tmp)


CONSOLE = r'''
import sys
for i in range(4):
    try:
        print(repr(sys.stdin.readline()))
    except UnicodeError as e:
        print("refused:", e)
print(repr(sys.stdin.read(3)), repr(sys.stdin.read(1)))
'''


def console_text(tmp):
    prog = os.path.join(tmp, "console.py")
    with open(prog, "w") as f:
        f.write(CONSOLE)
    typed = b"ok\na\xffb\n\xc3\n\xe2\x82\xac\na\xc3\xa9\xe2\x82\xacx"
    r = subprocess.run([VELORIN, "run", "--clock", "virtual", prog], input=typed, capture_output=True, timeout=30,
                       cwd=tmp)
    want = ("'ok\\n'\nrefused: invalid UTF-8 in text stream\nrefused: invalid UTF-8 in text stream\n"
            "'\u20ac\\n'\n'a\u00e9\u20ac' 'x'\n")
    check(r.returncode == 0 and r.stdout == want.encode(), r)


UART = r'''
import board
u = board.UART()
u.timeout = None
u.write(b"go")
first = u.readline()
u.timeout = 0.5
print(first, u.readline(3), [line for line in u], u.readline())
'''


def uart_lines(tmp):
    link = os.path.join(tmp, "uart")
    prog = os.path.join(tmp, "uart.py")
    with open(prog, "w") as f:
        f.write(UART)
    bench = os.path.join(tmp, "bench.txt")
    with open(bench, "w"):
        pass
    p = subprocess.Popen([VELORIN, "run", "--clock", "virtual", "--bench", bench, "--uart-pty", link, prog],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=tmp)
    end = time.time() + 60
    while not os.path.exists(link):
        check(time.time() < end, "no pseudo-terminal")
        time.sleep(0.01)
    fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
    got = b""
    while got != b"go":
        check(time.time() < end, "the program's go: %r" % got)
        got += os.read(fd, 2 - len(got))
    os.write(fd, b"one\nlong line\ntwo\r\n\nthree")
    out, err = p.communicate(timeout=60)
    os.close(fd)
    check(p.returncode == 0 and out == b"b'one\\n' b'lon' [b'g line\\n', b'two\\r\\n', b'\\n', b'three'] b''\n",
          (out, err))


def main():
    for scenario in (files_written_by_python, ram_disk, console_text, uart_lines):
        with tempfile.TemporaryDirectory() as tmp:
            scenario(tmp)
    print("ok")


if __name__ == "__main__":
    main()
