# /settings.toml as os.getenv (raw text) and supervisor.get_setting (typed)
# read it: escapes, comments, tables, CR LF line ends, bad values.
import os
import storage
import supervisor

storage.remount("/", readonly=False)


def settings(text):
    with open("/settings.toml", "wb") as f:
        f.write(text)


def show(key, default=None):
    try:
        typed = repr(supervisor.get_setting(key, default))
    except ValueError as e:
        typed = "ValueError: %s" % e
    print(key, repr(os.getenv(key, default)), typed)


settings(b"""# A comment, then an empty line.

HEAP = 0x10000
TAB = "a\\tb"   # a comment after a quoted value
TWELVE = 12 # twelve
SNAKE = "\\U0001F40D"
E_ACUTE = "caf\\u00e9"
QUOTES = "say \\"hi\\" \\\\ back"
FLAG = true
QFLAG = "true"
NO = false
FLOAT = 1.5e3
NEG = -7
OCTAL = 010
WORDS = several bare words   # trailing blanks go
BIG = 123456789012345
TOOBIG = 12345678901234567
EMPTYQ = ""
AFTER = "x" y
BADESC = "\\U00110000"
SURROGATE = "\\uD83D"
SHORTESC = "\\u12"
OPEN = "no end
KEY2 = longer
[table]
HIDDEN = 1
""")
for key in ("HEAP", "TAB", "TWELVE", "SNAKE", "E_ACUTE", "QUOTES", "FLAG", "QFLAG", "NO", "FLOAT", "NEG", "OCTAL",
            "WORDS", "BIG", "TOOBIG", "EMPTYQ", "AFTER", "BADESC", "SURROGATE", "SHORTESC", "OPEN", "KEY",
            "HIDDEN", "MISSING"):
    show(key)
show("MISSING", 5)
print(len(supervisor.get_setting("SNAKE")), [hex(b) for b in os.getenv("SNAKE").encode()])

# CR LF line ends, as files saved on other systems have them.
settings(b'A = 1\r\nNAME = "board"\r\nN = 42\r\nB = "x" # note\r\n')
for key in ("A", "NAME", "N", "B"):
    show(key)

# No settings file at all: every key is missing.
os.remove("/settings.toml")
show("A", "default")
