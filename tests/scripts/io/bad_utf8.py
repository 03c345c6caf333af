# Text files holding malformed UTF-8: every text read refuses the bytes with
# UnicodeError rather than making a str of them, reading goes on after the
# bad line, and binary reads give the bytes as they are. Overlong forms and
# surrogates pass the check (as for str(b, "utf-8")); the strings they make
# index, slice, iterate and print like any other.
import storage

storage.remount("/", readonly=False)

bad = [
    b"\x80",              # a stray continuation byte
    b"ab\xbfcd",
    b"\xc3",              # cut off at the end
    b"x\xe2\x82",
    b"\xe2(\xa1",         # a lead byte followed by ASCII
    b"\xf8\x88\x80\x80",  # above 0xF7
    b"\xff\xfe",
    b"\xc3\n\xa9",        # the line end inside a character
]


def attempt(what, f, *args):
    try:
        r = f(*args)
        print(what, "gave", type(r).__name__, repr(r))
    except UnicodeError as e:
        print(what, "UnicodeError:", e)


for data in bad:
    with open("/bad.txt", "wb") as f:
        f.write(b"ok\n" + data + b"\nafter\n")
    print(data)
    for n in (None, 1, 2, 100):
        f = open("/bad.txt")
        attempt("  read(%s)" % n, f.read, n)
        f.close()
    f = open("/bad.txt")
    lines = []
    while True:
        try:
            line = f.readline()
        except UnicodeError:
            line = "<refused>"
        if not line:
            break
        lines.append(line)
    print("  lines", lines)
    f.seek(0)
    attempt("  readlines", f.readlines)
    f.seek(3)
    attempt("  readline(1)", f.readline, 1)
    f.close()
    print("  binary", open("/bad.txt", "rb").read() == b"ok\n" + data + b"\nafter\n")

# Accepted odd forms: overlong NUL and slash, a surrogate, beyond U+10FFFF.
with open("/odd.txt", "wb") as f:
    f.write(b"<\xc0\x80|\xc0\xaf|\xed\xa0\x80|\xf4\x90\x80\x80|\xf7\xbf\xbf\xbf>")
s = open("/odd.txt").read()
print(len(s), repr(s), [repr(c) for c in s])
print(s[1], s[-2], s[2:5], s.find("|"), s.split("|")[2] == s[5], s.encode() == open("/odd.txt", "rb").read())
print(s)
import os

os.remove("/bad.txt")
os.remove("/odd.txt")
