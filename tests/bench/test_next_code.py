"""End-to-end in virtual time: supervisor.set_next_code_file's stickiness
rules and supervisor.runtime.run_reason across start-up, supervisor.reload()
and Ctrl-D. A choice runs once unless a sticky option keeps it for the way
its run ended; reload options skip the wait; replacing the choice while its
program runs leaves the run's name intact."""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import Board, WAIT_TEXT, check  # noqa: E402
from test_status import title  # noqa: E402
from test_velordisk import put_file  # noqa: E402

CODE = b"import supervisor\nprint('reason', supervisor.runtime.run_reason)\n"
# x.py does what /mode.txt says: end well, fail, reload once, or choose y.py
# and reload, or replace its own choice while it runs.
X = b"""import storage, supervisor
print('reason', supervisor.runtime.run_reason)
mode = open('/mode.txt').read()
storage.remount('/', readonly=False)
if mode == 'fail':
    raise ValueError('x failed')
if mode == 'reload':
    open('/mode.txt', 'w').write('ok')
    supervisor.reload()
if mode == 'chain':
    open('/mode.txt', 'w').write('ok')
    supervisor.set_next_code_file('y.py')
    supervisor.reload()
if mode == 'replace':
    supervisor.set_next_code_file(None)
    supervisor.set_next_code_file('y_with_a_rather_long_name.py')
    supervisor.status_bar.console = False
    supervisor.status_bar.console = True
"""
Y = b"import supervisor\nprint('reason', supervisor.runtime.run_reason)\n"
RUN = re.compile(rb"\x1b\[0G([\w.]+) output:\r\n(?:\x1b\]0;[^\x1b]*\x1b\\)?reason supervisor\.RunReason\.(\w+)")


def runs(text):
    """The programs a stretch of console output shows, with their reasons."""
    return [(m.group(1).decode(), m.group(2).decode()) for m in RUN.finditer(text)]


def main():
    with tempfile.TemporaryDirectory() as tmp:
        b = Board(tmp, "--clock", "virtual")
        b.read_until(WAIT_TEXT)
        b.ctl("quit")
        b.proc.wait(timeout=10)
        img = os.path.join(tmp, "disk.img")
        # Python writes the drive (mode.txt): boot.py takes it from the USB host.
        put_file(img, "/boot.py", b"import storage\nstorage.remount('/', readonly=False)\n")
        put_file(img, "/code.py", CODE)
        put_file(img, "/x.py", X)
        put_file(img, "/y.py", Y)
        put_file(img, "/y_with_a_rather_long_name.py", Y)
        put_file(img, "/mode.txt", b"ok")

        b = Board(tmp, "--clock", "virtual", keep_titles=True)
        seen = b.read_until(WAIT_TEXT)
        check(runs(seen) == [("code.py", "STARTUP")], seen)

        def at_wait(key):
            b.send(key)
            return b.read_until(WAIT_TEXT)

        def again():
            return runs(at_wait(b"\x04"))

        def prompt(*lines):
            b.send(b"\r")
            b.read_until(b">>> ")
            for line in lines:
                b.send(line + b"\r")
                seen = b.read_until(b">>> ")
                check(b"Error" not in seen, seen)
            b.send(b"\x04")
            return runs(b.read_until(WAIT_TEXT))

        check(again() == [("code.py", "REPL_RELOAD")], "Ctrl-D at the wait")

        def choose(options, mode):
            return prompt(b"import supervisor, storage", b"storage.remount('/', readonly=False)",
                          b"open('/mode.txt', 'w').write(%r)" % mode,
                          b"supervisor.set_next_code_file('x.py'%s)" % options)

        def set_mode(mode):
            return prompt(b"open('/mode.txt', 'w').write(%r)" % mode)

        # No option: once.
        check(choose(b"", b"ok") == [("x.py", "REPL_RELOAD")], "chosen")
        check(again() == [("code.py", "REPL_RELOAD")], "no option: once")
        # Kept while it ends well, dropped when it fails.
        check(choose(b", sticky_on_success=True", b"ok") == [("x.py", "REPL_RELOAD")], "sticky on success")
        check(again() == [("x.py", "REPL_RELOAD")], "kept after success")
        check(set_mode(b"fail") == [("x.py", "REPL_RELOAD")], "kept across the prompt")
        check(again() == [("code.py", "REPL_RELOAD")], "dropped after an error")
        # Kept while it fails.
        check(choose(b", sticky_on_error=True", b"fail") == [("x.py", "REPL_RELOAD")], "sticky on error")
        check(again() == [("x.py", "REPL_RELOAD")], "kept after an error")
        check(set_mode(b"ok") == [("x.py", "REPL_RELOAD")], "then it ends well")
        check(again() == [("code.py", "REPL_RELOAD")], "dropped after success")
        # Reload options run the next program without waiting for a key.
        check(choose(b", reload_on_success=True", b"ok") == [("x.py", "REPL_RELOAD"), ("code.py", "REPL_RELOAD")],
              "reload on success")
        check(choose(b", reload_on_error=True", b"fail") == [("x.py", "REPL_RELOAD"), ("code.py", "REPL_RELOAD")],
              "reload on error")
        check(choose(b", reload_on_success=True", b"fail") == [("x.py", "REPL_RELOAD")], "no reload on error")
        check(again() == [("code.py", "REPL_RELOAD")], "and dropped")
        # supervisor.reload(): the program runs again at once; a choice is
        # kept over it only with sticky_on_reload.
        check(choose(b", sticky_on_reload=True", b"reload") ==
              [("x.py", "REPL_RELOAD"), ("x.py", "SUPERVISOR_RELOAD")], "sticky on reload")
        check(again() == [("code.py", "REPL_RELOAD")], "dropped after success")
        check(choose(b"", b"reload") == [("x.py", "REPL_RELOAD"), ("code.py", "SUPERVISOR_RELOAD")],
              "dropped on reload")
        # A choice made in the run that then reloads runs once.
        check(choose(b"", b"chain") ==
              [("x.py", "REPL_RELOAD"), ("y.py", "SUPERVISOR_RELOAD")], "chosen by the program")
        check(again() == [("code.py", "REPL_RELOAD")], "once")
        # The program replaces its own choice while it runs: the status bar
        # still names it, and the new choice runs next.
        b.send(b"\r")
        b.read_until(b">>> ")
        for line in (b"import supervisor, storage", b"storage.remount('/', readonly=False)",
                     b"open('/mode.txt', 'w').write('replace')", b"supervisor.set_next_code_file('x.py')"):
            b.send(line + b"\r")
            b.read_until(b">>> ")
        b.send(b"\x04")
        seen = b.read_until(WAIT_TEXT)
        check(runs(seen) == [("x.py", "REPL_RELOAD")], seen)
        check(seen.count(title(b"x.py")) == 2, seen)
        check(again() == [("y_with_a_rather_long_name.py", "REPL_RELOAD")], "the replacement")
        check(again() == [("code.py", "REPL_RELOAD")], "then the default")
        # A chosen file that is gone by the time it runs: its name, then the
        # default search.
        b.send(b"\r")
        b.read_until(b">>> ")
        for line in (b"import os, supervisor", b"supervisor.set_next_code_file('y.py')", b"os.remove('/y.py')"):
            b.send(line + b"\r")
            b.read_until(b">>> ")
        b.send(b"\x04")
        seen = b.read_until(WAIT_TEXT)
        check(b"y.py not found.\r\n" in seen and runs(seen) == [("code.py", "REPL_RELOAD")], seen)
        b.ctl("quit")
        b.proc.wait(timeout=10)
    print("ok")


if __name__ == "__main__":
    main()
