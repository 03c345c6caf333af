#!/usr/bin/env python3
"""Power-cut sweep of whole boots of the simulated board.

Each workload is a drive (boot.py, code.py, other files) that writes to the
VELORDISK drive as a user's board does: Python writing files after a
remount, the boot pass rewriting boot_out.txt, a program changing
settings.toml, the computer writing the drive over USB. The sweep boots the board once to count its flash
operations, then again once per operation with the power lost after it (or,
with --torn, in the middle of it), boots the cut image once more with a
checking program and checks the drive:

- the volume mounts and fsck.fat -n finds nothing worse than leaked space;
- every file that was synchronised before the cut began has its data (a
  workload prints "begin NAME" before it changes a file and "committed NAME
  CRC" once the change is synchronised (for the computer's writes, once
  `velorin drive sync` has returned); a file changing when the power went
  may hold its old or its new content, or be missing if it was new).

    tools/power_cut_sweep.py [--velorin build/release/velorin] [--torn]
        [--workload NAME,...] [--points N] [--jobs J]

Prints the figures per workload; exits non-zero when a cut lost data.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PART, PART_SECTORS = 0xE28000, 3768
ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", ASAN_OPTIONS="detect_stack_use_after_return=0:detect_leaks=0")

REMOUNT = "import storage\nstorage.remount('/', readonly=False)\n"

# The program that reports the drive after a cut: every file with its CRC.
CHECK = r'''
import os, binascii
def walk(d):
    for n in sorted(os.listdir(d)):
        p = d + n
        if os.stat(p)[0] & 0x4000:
            walk(p + "/")
        else:
            try:
                with open(p, "rb") as f:
                    print("file", p, "%08x" % binascii.crc32(f.read()))
            except OSError as e:
                print("unreadable", p, e)
walk("/")
print("checked")
'''

COMMIT_HELPERS = r'''
import os, binascii
def begin(name):
    print("begin", name)
def commit(name):
    os.sync()
    with open(name, "rb") as f:
        print("committed", name, "%08x" % binascii.crc32(f.read()))
def gone(name):
    os.sync()
    print("removed", name)
'''

WORKLOADS = {
    # Python writes, appends, overwrites in place, renames and removes files.
    "python-writes": {
        "boot.py": REMOUNT,
        "lib/keep.py": "x = 1\n" * 40,
        "code.py": COMMIT_HELPERS + r'''
for i in range(3):
    begin("/w%d.txt" % i)
    with open("/w%d.txt" % i, "w") as f:
        f.write(("line %d of w%d\n" % (i, i)) * (40 + 60 * i))
    commit("/w%d.txt" % i)
begin("/w1.txt")
with open("/w1.txt", "a") as f:
    f.write("appended\n" * 300)
commit("/w1.txt")
begin("/w0.txt")
with open("/w0.txt", "r+b") as f:
    f.seek(100)
    f.write(b"OVERWRITTEN" * 20)
commit("/w0.txt")
begin("/w2.txt")
begin("/r2.txt")
os.rename("/w2.txt", "/r2.txt")
gone("/w2.txt")
commit("/r2.txt")
begin("/w1.txt")
os.remove("/w1.txt")
gone("/w1.txt")
begin("/big.bin")
with open("/big.bin", "wb") as f:
    for k in range(20):
        f.write(bytes((k * 7 + j) & 255 for j in range(512)))
commit("/big.bin")
''',
    },
    # The boot pass writes a boot_out.txt whose text changed. (The checking
    # boot runs boot.py again, which rewrites it: what is checked is that the
    # cut damaged nothing else.)
    "boot-out": {
        "boot.py": "print('a new boot text ' * 20)\n",
        "boot_out.txt": "the old boot text\n",
        "code.py": "print('done')\n",
        "notes.txt": "kept " * 300,
    },
    # A program changes settings.toml, as a settings editor does.
    "settings": {
        "boot.py": REMOUNT,
        "settings.toml": 'GREETING = "old"\nCOUNT = 1\n',
        "code.py": COMMIT_HELPERS + r'''
begin("/settings.toml")
with open("/settings.toml", "w") as f:
    f.write('GREETING = "new"\nCOUNT = 2\n# ' + 'x' * 900 + '\n')
commit("/settings.toml")
print(os.getenv("GREETING"))
''',
    },
}


# Workloads of the computer on the USB drive: files to put and remove, each
# followed by `velorin drive sync` (the computer's cache written back, then
# SYNCHRONIZE CACHE). The board runs its default program meanwhile; the
# computer's writes reload it.
HOST_WORKLOADS = {
    "host-writes": {
        "files": {"keep.txt": "kept " * 400, "lib/old.py": "y = 2\n" * 100},
        "actions": [
            ("put", "/h0.txt", b"host line\n" * 50),
            ("put", "/h1.bin", bytes((k * 13) & 255 for k in range(9000))),
            ("put", "/h0.txt", b"rewritten by the host\n" * 120),
            ("rm", "/lib/old.py", None),
            ("mkdir", "/dir", None),
            ("put", "/dir/deep.txt", b"deep " * 700),
            ("put", "/code.py", b"print('the host saved this')\n"),
            ("rm", "/h1.bin", None),
            ("put", "/h2.txt", b"last " * 1500),
        ],
    },
}

def velorin(args, *cmd, cwd=None, timeout=120):
    return subprocess.run([args.velorin, *cmd], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=ENV, timeout=timeout, cwd=cwd)


def host_session(args, name, img, extra):
    """Boots the board on img with the computer attached and runs the host
    workload's actions through `velorin drive`, until they end or the board
    loses power. Returns the workload's event lines (as a board workload
    prints them) and the board's standard error."""
    tmp = os.path.dirname(img)
    sock = os.path.join(tmp, "b.sock")
    proc = subprocess.Popen([args.velorin, "--flash", os.path.basename(img), "--clock", "virtual", "--headless",
                             "--control", sock, *extra, *args.extra], cwd=tmp, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=ENV)
    events = []

    def tool(*words):
        try:
            return velorin(args, *words, timeout=60).returncode == 0
        except subprocess.TimeoutExpired:
            return False

    try:
        for _ in range(2000):
            if proc.poll() is not None:
                break
            if b"state configured" in velorin(args, "ctl", "--control", sock, "usb").stdout:
                break
            time.sleep(0.01)
        for i, (what, path, data) in enumerate(HOST_WORKLOADS[name]["actions"]):
            events.append("begin " + path)
            if what == "put":
                local = os.path.join(tmp, "put%d" % i)
                with open(local, "wb") as f:
                    f.write(data)
                ok = tool("drive", "--control", sock, "put", local, path)
            else:
                ok = tool("drive", "--control", sock, what, path)
            if not ok or not tool("drive", "--control", sock, "sync"):
                break
            if what == "put":
                events.append("committed %s %08x" % (path, zlib.crc32(data) & 0xffffffff))
            elif what == "rm":
                events.append("removed " + path)
            else:
                events.pop()
        tool("ctl", "--control", sock, "quit")
        _, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    return "\n".join(events) + "\n", err.decode(errors="replace") if proc.stderr else ""

def mcopy(img, name, text, tmp):
    path = os.path.join(tmp, "put")
    with open(path, "w") as f:
        f.write(text)
    drive = "%s@@%d" % (img, PART)
    if "/" in name:
        subprocess.run(["mmd", "-D", "s", "-i", drive, "::" + name.rsplit("/", 1)[0]], env=ENV,
                       capture_output=True)
    subprocess.run(["mcopy", "-o", "-i", drive, path, "::" + name], env=ENV, check=True, capture_output=True)


def listing(args, img, tmp):
    """The drive's files and CRCs after a boot of img, or None if it fails."""
    check = os.path.join(tmp, "check.py")
    with open(check, "w") as f:
        f.write(CHECK)
    p = velorin(args, "run", "--clock", "virtual", "--flash", os.path.basename(img), *args.extra, check,
                cwd=os.path.dirname(img))
    out = p.stdout.decode(errors="replace")
    if "checked" not in out:
        return None, out + p.stderr.decode(errors="replace")
    files = {}
    for m in re.finditer(r"^file (\S+) ([0-9a-f]{8})", out, re.M):
        files[m.group(1)] = m.group(2)
    for m in re.finditer(r"^unreadable (\S+)", out, re.M):
        files[m.group(1)] = "unreadable"
    return files, out


def fsck(img, tmp):
    part = os.path.join(tmp, "part.img")
    with open(img, "rb") as f:
        f.seek(PART)
        data = f.read(PART_SECTORS * 512)
    with open(part, "wb") as f:
        f.write(data)
    p = subprocess.run(["/usr/sbin/fsck.fat", "-n", part], capture_output=True, text=True)
    if p.returncode == 0:
        return True, ""
    leaked = ("cluster chain length is >", "Truncating file to", "Reclaimed ", "Leaving filesystem unchanged",
              "fsck.fat ", " files, ")
    # Each complaint about a file follows the line naming it; the names of
    # damaged files are returned apart from complaints about the volume.
    bad, damaged, path = [], set(), None
    for line in p.stdout.splitlines():
        if not line.strip():
            continue
        if line.startswith("/"):
            path = line.strip()
            continue
        if any(k in line for k in leaked):
            continue
        if line.startswith("  ") and path:
            damaged.add(path.upper())
        else:
            bad.append(line)
    if damaged and not bad:
        return "files", damaged
    return not bad and not damaged, "\n".join(bad) + " ".join(sorted(damaged))


def crc_of(text):
    return "%08x" % (zlib.crc32(text.encode()) & 0xffffffff)


def make_base(args, name, tmp):
    os.mkdir(os.path.join(tmp, "base"))
    img = os.path.join(tmp, "base", "drive.img")
    velorin(args, "--flash", "drive.img", "--clock", "virtual", cwd=os.path.dirname(img))  # formats the blank chip
    files = HOST_WORKLOADS[name]["files"] if name in HOST_WORKLOADS else WORKLOADS[name]
    for path, text in files.items():
        mcopy(img, path, text, tmp)
    return img


def one_cut(args, name, base, n, torn, expect_base):
    with tempfile.TemporaryDirectory() as tmp:
        img = os.path.join(tmp, "drive.img")
        shutil.copy(base, img)
        spec = "%d,%d" % (n, n * 2654435761 % 4294967291 + 1) if torn else "%d" % n
        if name in HOST_WORKLOADS:
            console, stderr = host_session(args, name, img, ["--flash-power-loss", spec])
        else:
            p = velorin(args, "--flash", "drive.img", "--clock", "virtual", "--flash-power-loss", spec, *args.extra,
                        cwd=tmp)
            console = p.stdout.decode(errors="replace").replace("\r", "")
            stderr = p.stderr.decode(errors="replace")
        if "power lost" not in stderr:
            return "not cut", ""
        committed = dict(expect_base)
        flight = set()
        for line in console.splitlines():
            w = line.split()
            if len(w) == 2 and w[0] == "begin":
                flight.add(w[1])
            elif len(w) == 3 and w[0] == "committed":
                committed[w[1]] = w[2]
                flight.discard(w[1])
            elif len(w) == 2 and w[0] == "removed":
                committed.pop(w[1], None)
                flight.discard(w[1])
        # The checking boot first: it finishes a write-back the cut
        # interrupted, as the board's next start would.
        files, out = listing(args, img, tmp)
        fsck_ok, fsck_out = fsck(img, tmp)
        if files is None:
            return "unmountable", out[-500:]
        lost = [f for f, c in committed.items() if f not in flight and f != "/boot_out.txt" and files.get(f) != c]
        # Damage confined to the files being changed when the power went (a
        # computer that frees a file's clusters before its directory entry
        # leaves the entry pointing at free space) is counted apart.
        if fsck_ok == "files":
            if not lost and fsck_out <= {f.upper() for f in flight}:
                return "in flight", ""
            fsck_ok, fsck_out = False, " ".join(sorted(fsck_out))
        lost = sorted(set(lost) | {f for f, c in files.items() if c == "unreadable" and f not in flight})
        if name == "boot-out" and files.get("/boot_out.txt") not in (crc_of(WORKLOADS[name]["boot_out.txt"]),
                                                                      args.new_boot_out):
            lost.append("/boot_out.txt")
        if lost:
            return "lost", "lost %s; console: %r" % (lost, console[-300:])
        if not fsck_ok:
            return "fsck", fsck_out
        return "clean", ""


def sweep(args, name):
    with tempfile.TemporaryDirectory() as tmp:
        base = make_base(args, name, tmp)
        # What the drive holds before the workload (a checking boot of a
        # copy: booting runs boot.py, which may write).
        os.mkdir(os.path.join(tmp, "before"))
        before = os.path.join(tmp, "before", "drive.img")
        shutil.copy(base, before)
        expect_base, _ = listing(args, before, tmp)

        # A boot without a cut: its flash operations, and what it leaves.
        os.mkdir(os.path.join(tmp, "probe"))
        probe = os.path.join(tmp, "probe", "drive.img")
        shutil.copy(base, probe)
        if name in HOST_WORKLOADS:
            _, stderr = host_session(args, name, probe, ["--stats"])
        else:
            p = velorin(args, "--flash", "drive.img", "--clock", "virtual", "--stats", *args.extra,
                        cwd=os.path.dirname(probe))
            stderr = p.stderr.decode()
        m = re.search(r"flash (\d+) erases (\d+) programs", stderr)
        ops = int(m.group(1)) + int(m.group(2))
        after, _ = listing(args, probe, tmp)
        args.new_boot_out = after.get("/boot_out.txt")
        ns = list(range(1, ops + 1))
        if args.points and len(ns) > args.points:
            step = len(ns) / args.points
            ns = sorted({ns[int(i * step)] for i in range(args.points)})
        results = {}
        problems = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futs = {pool.submit(one_cut, args, name, base, n, args.torn, expect_base): n for n in ns}
            for fut in concurrent.futures.as_completed(futs):
                kind, detail = fut.result()
                results[kind] = results.get(kind, 0) + 1
                if kind in ("lost", "unmountable", "fsck"):
                    problems.append("cut %d: %s: %s" % (futs[fut], kind, detail))
        return ops, len(ns), results, sorted(problems)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velorin", default=os.path.join(ROOT, "build/release/velorin"))
    ap.add_argument("--workload", default=",".join(list(WORKLOADS) + list(HOST_WORKLOADS)))
    ap.add_argument("--torn", action="store_true", help="lose power in the middle of the operation")
    ap.add_argument("--points", type=int, default=0, help="at most this many cuts per workload")
    ap.add_argument("--no-journal", action="store_true", help="boards without the write-back journal")
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    args = ap.parse_args()
    args.velorin = os.path.abspath(args.velorin)
    args.extra = ["--flash-no-journal"] if args.no_journal else []
    failed = 0
    for name in args.workload.split(","):
        ops, cuts, results, problems = sweep(args, name)
        failed += len(problems)
        print("%-14s %s cuts%s: %d operations, %d cuts: %d clean, %d unmountable, %d lost committed data, "
              "%d fsck.fat errors beyond leaked space, %d damaged only the files in flight%s" % (
                  name, "torn" if args.torn else "whole", ", no journal" if args.no_journal else "", ops, cuts, results.get("clean", 0),
                  results.get("unmountable", 0), results.get("lost", 0), results.get("fsck", 0),
                  results.get("in flight", 0),
                  "" if not results.get("not cut") else " (%d runs ended before the cut)" % results["not cut"]),
              flush=True)
        for p in problems[:8]:
            print("    " + p[:600])
    sys.exit(1 if failed and not args.no_journal else 0)


if __name__ == "__main__":
    main()
