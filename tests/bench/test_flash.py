"""The board's flash image: an existing image keeps its contents, a short one
is extended blank, and the control socket's flash commands (statistics,
strict mode, injected errors and power loss) answer and check their words."""
import os
import sys
import tempfile

from test_boot import Board, WAIT_TEXT, check

FLASH_SIZE = 16 * 1024 * 1024


def main():
    with tempfile.TemporaryDirectory() as tmp:
        # A short image with data in it: kept, and extended with erased bytes.
        flash = os.path.join(tmp, "disk.img")
        with open(flash, "wb") as f:
            f.write(b"\x00\x11\x22\x33" * 1024)
        b = Board(tmp)
        b.read_until(WAIT_TEXT)
        with open(flash, "rb") as f:
            data = f.read()
        check(len(data) == FLASH_SIZE, "extended to the chip's size: %d" % len(data))
        check(data[:4096] == b"\x00\x11\x22\x33" * 1024, "old contents kept")
        journal = 0xE18000  # the drive's write-back journal, just before it
        check(data[4096:journal].count(b"\xff") == journal - 4096, "the rest up to the drive is erased")

        stats = dict(line.split(" ", 1) for line in b.ctl("flash", "stats").splitlines())
        check(set(stats) >= {"reads", "programs", "erases", "conflicts", "power-loss-after", "strict"}, stats)
        b.ctl("flash", "strict", "on")
        b.ctl("flash", "power-loss", "25")
        b.ctl("flash", "fail", "read", "0xe28000", "512")
        b.ctl("flash", "fail", "program", "0xe28200")
        stats = dict(line.split(" ", 1) for line in b.ctl("flash", "stats").splitlines())
        check(stats["strict"] == "on" and stats["power-loss-after"] == "25", stats)
        b.ctl("flash", "power-loss", "off")
        b.ctl("flash", "fail", "clear")
        for words in (["flash"], ["flash", "power-loss", "0"], ["flash", "fail", "read", "0x1000000"],
                      ["flash", "fail", "write", "0"], ["flash", "strict", "maybe"]):
            r = b.ctl_raw(*words)
            check(r.returncode == 1 and b"usage: flash" in r.stderr, (words, r))
        b.ctl("quit")
        check(b.proc.wait(timeout=10) == 0, "exit status")
    print("ok")


if __name__ == "__main__":
    main()
