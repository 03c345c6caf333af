#!/usr/bin/env python3
"""Runs one script test on the ARM image under QEMU and compares its output
with TEST.py.exp, the host build's expected output.

The program goes to a freshly booted machine through the raw prompt (raw
paste). The raw prompt hands back the program's output and, apart, the text
of an uncaught exception; the host's `velorin run` prints both on the console
and names the program by its file, where the raw prompt's source is
"<stdin>". So the comparison is of output followed by error text, with
tracebacks' "<stdin>" read as the test's file name and line ends as on the
host; a non-empty error text is exit status 1, as `velorin run` gives.

The status bar's terminal-title sequences are the console's, not the
program's output, and are left out of the comparison (`velorin run` shows
no status bar). A program run through the raw prompt runs in a prompt pass,
not in the start-up pass `velorin run` gives it: where a test prints what
tells the two apart, RAW_PROMPT_LINES has the line as the raw prompt gives
it (the simulated board's `velorin exec` prints the same).

A test that imports a module the image was built without (the build's
switches for modules on host libraries) is skipped (status 77).

A TEST.py.in file is the program's standard input, as for the host runner.

    run_script.py velorin.elf TEST.py [--without MODULE,...]
"""
import difflib
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qemu_board import BoardError, QemuBoard  # noqa: E402


TITLE = re.compile(rb"\x1b\]0;.*?\x1b\\", re.S)

RAW_PROMPT_LINES = {
    "supervisor/supervisor_api.py": [(b"supervisor.RunReason.STARTUP True\n", b"supervisor.RunReason.REPL_RELOAD False\n")],
}


def with_input(src, in_path):
    """The program with its standard input (TEST.py.in) built in: through the
    raw prompt, input() reads the console, so its lines are handed out by an
    input() of the program's own, defined in front of the first line (so that
    line numbers stay as they are)."""
    with open(in_path, "rb") as f:
        lines = f.read().decode().splitlines()
    shim = ("input = (lambda lines: lambda prompt='': lines.pop(0) if lines else "
            "(_ for _ in ()).throw(EOFError))(%r); " % lines)
    first, nl, rest = src.partition(b"\n")
    if first.lstrip().startswith(b"#"):
        return shim.encode() + first + nl + rest
    return shim.encode().rstrip(b"; ") + b"\n" + src


def main():
    elf, test = sys.argv[1], sys.argv[2]
    without = sys.argv[4].split(",") if len(sys.argv) > 4 and sys.argv[3] == "--without" else []
    with open(test, "rb") as f:
        src = f.read()
    if os.path.exists(test + ".in"):
        src = with_input(src, test + ".in")
    for mod in without:
        if mod and re.search(rb"^\s*(import|from)\s+" + mod.encode() + rb"\b", src, re.M):
            print("skipped: the image is built without %s" % mod)
            sys.exit(77)
    with open(test + ".exp", "rb") as f:
        expected = f.read()
    want_status = 0
    if os.path.exists(test + ".exit"):
        with open(test + ".exit") as f:
            want_status = int(f.read().strip())
    name = os.path.basename(test).encode()

    board = QemuBoard(elf)
    try:
        out, err = board.exec_raw(src)
    except BoardError as e:
        klog = board.close()
        print("board: %s" % e)
        sys.stdout.write(klog.decode(errors="replace"))
        sys.exit(1)
    klog = board.close()
    got = (out + err).replace(b'File "<stdin>"', b'File "' + name + b'"').replace(b"\r\n", b"\n")
    got = TITLE.sub(b"", got)
    rel = os.path.relpath(os.path.abspath(test), os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
    for host_line, raw_line in RAW_PROMPT_LINES.get(rel.replace(os.sep, "/"), []):
        expected = expected.replace(host_line, raw_line, 1)
    # The raw prompt tells only whether the program ended with an error, not
    # a status of its own choosing (sys.exit(3) ends it quietly).
    status = 1 if err else 0
    if want_status not in (0, 1):
        want_status = 0
    ok = True
    if got != expected:
        ok = False
        diff = difflib.unified_diff(expected.decode(errors="replace").splitlines(True),
                                    got.decode(errors="replace").splitlines(True), "expected", "got")
        sys.stdout.write("".join(diff))
    if status != want_status:
        ok = False
        print("exit status %d, expected %d" % (status, want_status))
    if not ok and klog:
        sys.stdout.write("kernel console:\n" + klog.decode(errors="replace"))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
