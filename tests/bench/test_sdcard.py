"""End-to-end: an SD card in the test board's slot (the bench's card model
over an image file). An image formatted by mkfs.fat mounts at /sd, the
host's file on it reads back, files the board writes read back with mtools
and the volume checks clean; consecutive block writes stream through one
CMD25; a multi-block read whose data token is lost raises instead of
returning a partial buffer; the three kinds of card report their capacity
(including the large ones of the CSD examples); argument errors, no card,
and deinit; and `velorin ctl sd insert` on a running board."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import Board, WAIT_TEXT, check  # noqa: E402

VELORIN = sys.argv[1]
ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")
ENV.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def run(tmp, program, bench, ok=True):
    prog = os.path.join(tmp, "prog.py")
    write(prog, program)
    write(os.path.join(tmp, "bench.txt"), bench)
    tr = os.path.join(tmp, "transcript.txt")
    p = subprocess.run([VELORIN, "run", "--clock", "virtual", "--board", "test", "--bench",
                        os.path.join(tmp, "bench.txt"), "--transcript", tr, prog],
                       capture_output=True, timeout=120, env=ENV)
    if ok:
        check(p.returncode == 0, "program failed: %r %r" % (p.stdout, p.stderr))
    with open(tr) as f:
        sd = [line.rstrip("\n").split(" ", 2)[2][3:] for line in f if line.split(" ", 3)[2] == "sd"]
    return p.stdout.decode(), sd


def tool(*args, inp=None):
    p = subprocess.run(list(args), input=inp, capture_output=True, timeout=60, env=ENV)
    check(p.returncode == 0, (args, p.stdout, p.stderr))
    return p.stdout


def image(tmp, name, kib):
    path = os.path.join(tmp, name)
    if os.path.exists(path):
        os.remove(path)
    tool("/usr/sbin/mkfs.fat", "-C", path, str(kib))
    return path


def sparse(tmp, name, size):
    path = os.path.join(tmp, name)
    with open(path, "wb") as f:
        f.truncate(size)
    return path


OPEN = "import board, sdcardio, storage, os\nsd = sdcardio.SDCard(board.SPI(), board.D10)\n"


def test_filesystem(tmp):
    img = image(tmp, "card.img", 8192)
    tool("mcopy", "-i", img, "-", "::/hello.txt", inp=b"hello from the host\n")
    out, sd = run(tmp, OPEN + """
print(sd.count())
storage.mount(storage.VfsFat(sd), "/sd")
print(os.listdir("/sd"), open("/sd/hello.txt").read(), end="")
with open("/sd/board.txt", "w") as f:
    for i in range(300):
        f.write("line %d written by the board\\n" % i)
os.mkdir("/sd/data")
with open("/sd/data/blob.bin", "wb") as f:
    f.write(bytes(range(256)) * 64)
print(sorted(os.listdir("/sd")), os.stat("/sd/data/blob.bin")[6])
storage.umount("/sd")
""", "sd insert %s\n" % img)
    check(out == "16384\n['hello.txt'] hello from the host\n['board.txt', 'data', 'hello.txt'] 16384\n", out)
    text = tool("mtype", "-i", img, "::/board.txt").decode()
    check(text == "".join("line %d written by the board\n" % i for i in range(300)), text[:200])
    blob = tool("mcopy", "-n", "-i", img, "::/data/blob.bin", "-")
    check(blob == bytes(range(256)) * 64, len(blob))
    tool("/usr/sbin/fsck.fat", "-n", img)
    # The filesystem's consecutive sectors went out as streamed writes.
    check(any(line.startswith("CMD25 ") for line in sd), sd)
    check(sd[1:3] == ["CMD0 00000000 -> 01", "CMD8 000001aa -> 01"], sd[:4])


def test_streaming_and_lost_token(tmp):
    img = image(tmp, "card.img", 4096)
    out, sd = run(tmp, OPEN + """
sd.writeblocks(10, bytes([1]) * 512)
sd.writeblocks(11, bytes([2]) * 1024)
sd.writeblocks(20, bytes([3]) * 512)
sd.sync()
buf = bytearray(2048)
sd.readblocks(9, buf)
print(buf[511], buf[512], buf[1024], buf[1536], buf[2047])
""", "sd insert %s\n" % img)
    check(out == "0 1 2 2 2\n", out)
    cmds = [line for line in sd if line.startswith(("CMD25", "CMD18", "CMD12", "stop-tran", "write"))]
    check(cmds == ["CMD25 0000000a -> 00", "write block 10", "write block 11", "write block 12", "stop-tran",
                   "CMD25 00000014 -> 00", "write block 20", "stop-tran",
                   "CMD18 00000009 -> 00", "CMD12 after 4 blocks"], cmds)
    with open(img, "rb") as f:
        data = f.read()
    check(data[10 * 512:13 * 512] == bytes([1]) * 512 + bytes([2]) * 1024 and data[20 * 512] == 3, "image blocks")

    # The third block's token never comes: the read fails (after waiting for
    # it), and the next read is whole. (The wait's polling fills the
    # transcript, so only its last lines are looked at.)
    out, sd = run(tmp, OPEN + """
buf = bytearray(2048)
try:
    sd.readblocks(9, buf)
    print("no error")
except OSError as e:
    print("OSError", e.errno)
sd.readblocks(9, buf)
print(buf[511], buf[512], buf[1024], buf[1536], buf[2047])
""", "sd insert %s\nsd fault lose-token 2\n" % img)
    check(out == "OSError 5\n0 1 2 2 2\n", out)
    check(sd[-3:] == ["CMD12 after 2 blocks", "CMD18 00000009 -> 00", "CMD12 after 4 blocks"], sd[-3:])


def test_kinds_and_errors(tmp):
    # Standard capacity (byte addresses) and a first-version card both mount.
    for kind in ("sc", "v1"):
        img = image(tmp, "card.img", 2048)
        tool("mcopy", "-i", img, "-", "::/k.txt", inp=kind.encode())
        out, sd = run(tmp, OPEN + """
print(sd.count())
storage.mount(storage.VfsFat(sd), "/sd")
print(open("/sd/k.txt").read())
with open("/sd/w.txt", "w") as f:
    f.write("ok")
storage.umount("/sd")
""", "sd insert %s %s\n" % (img, kind))
        check(out == "4096\n%s\n" % kind, out)
        check(tool("mtype", "-i", img, "::/w.txt") == b"ok", kind)
        check(("CMD8 000001aa -> 05" in sd) == (kind == "v1"), sd[:5])
    # The capacities of the CSD examples: C_SIZE 60000 (high capacity), and
    # READ_BL_LEN 9, C_SIZE_MULT 7, C_SIZE 3839 (a first-version card).
    big = sparse(tmp, "big.img", 60001 * 512 * 1024)
    old = sparse(tmp, "old.img", 1966080 * 512)
    out, _ = run(tmp, OPEN + "print(sd.count())\n", "sd insert %s\n" % big)
    check(out == "61441024\n", out)
    out, _ = run(tmp, OPEN + "print(sd.count())\n", "sd insert %s v1\n" % old)
    check(out == "1966080\n", out)
    os.remove(big)
    os.remove(old)

    img = image(tmp, "card.img", 1024)
    out, _ = run(tmp, OPEN + """
def fails(f, *a):
    try:
        f(*a)
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)
fails(sd.readblocks, 0, bytearray(1000))
fails(sd.writeblocks, 0, bytes(1000))
fails(sd.readblocks, 0, bytes(512))
fails(sdcardio.SDCard, 5, board.D10)
sd.deinit()
fails(sd.count)
fails(sd.readblocks, 0, bytearray(512))
sd.deinit()
""", "sd insert %s\n" % img)
    check(out == "ValueError Buffer must be a multiple of 512 bytes\n"
                 "ValueError Buffer must be a multiple of 512 bytes\n"
                 "TypeError object with buffer protocol required\n"
                 "TypeError spi must be of type SPI, not int\n"
                 "ValueError Object has been deinitialized and can no longer be used. Create a new object.\n"
                 "ValueError Object has been deinitialized and can no longer be used. Create a new object.\n", out)
    # No card: five CMD0 attempts, then the error, and the pin is free again.
    out, sd = run(tmp, """
import board, sdcardio, digitalio
try:
    sdcardio.SDCard(board.SPI(), board.D10)
except OSError as e:
    print(e)
d = digitalio.DigitalInOut(board.D10)
print(d.direction)
""", "")
    check(out == "no SD card\ndigitalio.Direction.INPUT\n", out)


def test_ctl_insert(tmp):
    img = image(tmp, "card.img", 1024)
    b = Board(tmp, "--board", "test")
    b.read_until(WAIT_TEXT)
    b.ctl("sd", "insert", img)
    check(b.ctl("sd", "list").startswith("D10 image=%s kind=hc" % os.path.realpath(img)), b.ctl("sd", "list"))
    r = b.ctl_raw("sd", "insert", os.path.join(tmp, "missing.img"))
    check(b"cannot find" in r.stdout + r.stderr, r)
    b.send(b"x")
    b.read_until(b">>> ")
    b.send(b"import board, sdcardio; s = sdcardio.SDCard(board.SPI(), board.D10); s.count()\r")
    seen = b.read_until(b">>> ")
    check(b"\r\n2048\r\n" in seen, seen)
    b.send(b"s.deinit()\r")
    b.read_until(b">>> ")
    b.ctl("sd", "eject")
    b.send(b"sdcardio.SDCard(board.SPI(), board.D10)\r")
    seen = b.read_until(b">>> ")
    check(b"OSError: no SD card\r\n" in seen, seen)
    b.send(b"\x1dq")
    b.read_until(b"board off.")
    check(b.proc.wait(timeout=10) == 0, "exit status")


def main():
    for test in (test_filesystem, test_streaming_and_lost_token, test_kinds_and_errors, test_ctl_insert):
        with tempfile.TemporaryDirectory() as tmp:
            test(tmp)
    print("ok")


if __name__ == "__main__":
    main()
