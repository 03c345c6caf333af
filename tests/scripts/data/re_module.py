# re: the engine's edge cases, its limits and messages, matching str
# subjects by character, and long subjects that would exhaust a recursive
# matcher.
import re


def attempt(f, *args):
    try:
        print("ok", f(*args))
    except Exception as e:
        print(type(e).__name__, e)


print(re.match("a+?", "aaa").group(0), re.search("b", "abc").span(), re.compile("(a)(b)?").match("a").groups())
print(re.sub("a", "x", "banana", 1), re.sub("a", "x", "banana"), re.match("[\\n]", "a"))
print(re.compile("^b").match("ab", 1), re.compile("b").match("ab", 1).span(), re.compile("b").search("abcb", 2).span())
print(re.compile("c$").search("abc", 0, 3), re.compile("b$").search("abc", 0, 2).span(), re.compile("x").search("xx", 1, 0))
attempt(re.compile("(,)").split, "a,b")
for p in ["*", "a)", "(a", "[a", "a\\", "(?=a)", "a|+", "[\x00]", "(" * 70 + ")" * 70]:
    attempt(re.compile, p)
attempt(re.compile, "(" + "a" * 200 + ")*")

# Characters, not bytes: '.', classes and quantifiers take whole characters,
# and positions count characters.
print(re.match("..", "é€x").group(0), re.match("é+", "ééa").span(), re.search("[à-ï]+", "abèïd").span())
print(re.match("[^a]", "😀").group(0), re.compile("€").search("a€b€", 2).span(), re.split("é", "aébéc"))
print(re.sub("(.)", "<\\1>", "aé"), re.sub(".", "-", "€😀"), re.match("\\W\\w", "é_").group(0))
print(re.search(b".", b"\xc3\xa9").span(), re.match(b"[\xc3]", b"\xc3\xa9").group(0))

# Groups, spans, and the errors of group numbers.
m = re.search("(x)(y)?(z)", "axzb")
print(m, m.groups(), m.span(), m.span(1), m.span(2), m.start(3), m.end(3), m.group(1), m.group(2))
attempt(m.group, 4)
attempt(m.span, -1)
attempt(re.sub, "(a)", "\\2", "a")
print(re.sub("(b)(c)?", "[\\1\\2\\\\\\g<1>\\x]", "abd"), re.sub("a", "\\", "a"))
print(re.sub("\\d+", lambda m: "<%s>" % m.group(0), "a1b22c333", 2), re.sub("q", "x", "abc") is not None)
attempt(re.sub, "a", lambda m: 5, "a")
attempt(re.sub, "a", 5, "a")

# split: limits, empty matches end it.
print(re.split(",", "a,b,,c"), re.compile(" *, *").split("a , b,c ,d", 2), re.split("x*", "axb"), re.split(",", ""))

# Loops whose body can match nothing end; long subjects need no deep stack.
print(re.match("(a*)*", "b").span(), re.match("(a|)*b", "aab").span(), re.match("(a*)+b", "aab").groups())
# A loop over one character keeps one entry however long its run; other
# loops keep a few bytes per round, on the heap.
long = "ab" * 20000
print(re.match(".*", long).end(), re.match("[ab]*?$", long).end(), re.search("b*$", long).span())
print(re.match("(?:a|b)*?c", long[:4000] + "c").end(), re.match("(ab)*", long[:4000]).span(1))
print(len(re.sub("a", "", long)), len(re.split("b", long)), re.search("a+b+$", long).span())

# A bytes pattern could stop inside one of a str's characters: refused.
attempt(re.search, b"\xa9", "\u00e9")
attempt(re.compile(b"a").sub, b"x", "a")
attempt(re.compile(b"a").split, "a")
print(re.search("[\u00e0-\u00ff]", b"\xc3\xe9").span(), re.sub("a", "b", b"aa"))
