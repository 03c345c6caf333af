#!/usr/bin/env python3
"""Checks re against CPython's re on randomised patterns and subjects.

Patterns are drawn from the syntax the board's engine takes: literals
(ASCII and multi-byte characters), escapes, '.', classes with ranges and
named classes, groups with and without capture, alternation, greedy and lazy
quantifiers, '^' and '$'. Subjects mix ASCII with two-, three- and four-byte
characters, so every comparison also checks that str subjects are matched by
character. For each pair the board reports the spans of match and search
(whole match and every group), sub with a group template, and split.

CPython is asked with the board's meaning: '.' matches a newline (DOTALL),
classes are ASCII (ASCII), '$' is the very end (\\Z); split and sub stop at
the first empty match, as the board's do, so their expected results are
built from CPython's search.

    check_re.py VELORIN [--seed N] [--cases N]
"""
import argparse
import os
import random
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vxrun import compare, run_program  # noqa: E402

ALPHABET = ["a", "b", "c", "a", "b", "1", "_", " ", "-", "\u00e9", "\u20ac", "\U0001F600", "\n"]
LITERALS = ["a", "b", "c", "1", "_", " ", "-", "\u00e9", "\u20ac", "\U0001F600"]
CLASSES = ["[abc]", "[a-c]", "[^ab]", "[\\d_]", "[\u00e0-\u00ff]", "[\u00e9\u20ac]", "[^\u00e9]", "[a\\-]",
           "[\\s\\w]", "[\U0001F600-\U0001F64F]", "[^\\W]"]
ESCAPES = ["\\d", "\\D", "\\s", "\\S", "\\w", "\\W", "\\.", "\\-", "\\\\"]


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def atom(self, depth):
        """An element and its star height (how deeply loops nest in it)."""
        r = self.r
        k = r.random()
        if k < 0.4:
            return r.choice(LITERALS), 0
        if k < 0.55:
            return r.choice(CLASSES), 0
        if k < 0.67:
            return r.choice(ESCAPES), 0
        if k < 0.77:
            return ".", 0
        if depth < 2:
            alts = [self.seq(depth + 1) for _ in range(r.choice([1, 1, 2, 3]))]
            inner = "|".join(a for a, _ in alts)
            return ("(" if r.random() < 0.7 else "(?:") + inner + ")", max(h for _, h in alts)
        return r.choice(LITERALS), 0

    def seq(self, depth):
        """A run of elements; loops nest at most two deep, which keeps the
        backtracking of both engines polynomial."""
        r = self.r
        out = []
        height = 0
        for _ in range(r.randint(1, 4)):
            a, h = self.atom(depth)
            if r.random() < 0.4 and h < 2:
                a += r.choice(["*", "+", "?", "*?", "+?", "??"])
                h += 1
            out.append(a)
            height = max(height, h)
        return "".join(out), height

    def pattern(self):
        r = self.r
        p = self.seq(0)[0]
        if r.random() < 0.15:
            p = "^" + p
        if r.random() < 0.15:
            p += "$"
        return p

    def subject(self):
        return "".join(self.r.choice(ALPHABET) for _ in range(self.r.randint(0, 12)))


def cpython(p):
    return re.compile(p.replace("$", "\\Z"), re.DOTALL | re.ASCII)


def cpython_bytes(p):
    return re.compile(p.replace("$", "\\Z").encode(), re.DOTALL)


def spans(m, ngroups):
    if m is None:
        return "None"
    return " ".join("%d,%d" % m.span(i) for i in range(ngroups + 1))


def hexs(s):
    return s.hex() if isinstance(s, bytes) else s.encode("utf-8").hex()


def board_split(rx, s):
    out, pos = [], 0
    while True:
        m = rx.search(s, pos)
        if m is None or m.start() == m.end():
            break
        out.append(s[pos:m.start()])
        pos = m.end()
    out.append(s[pos:])
    return out


def board_sub(rx, template, s):
    out, pos, done = [], 0, False
    while True:
        m = rx.search(s, pos)
        if m is None or m.start() == m.end():
            break
        out.append(s[pos:m.start()])
        out.append(m.expand(template))
        pos = m.end()
        done = True
    return s[:0].join(out) + s[pos:] if done else s


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("velorin")
    ap.add_argument("--seed", type=int, default=22)
    ap.add_argument("--cases", type=int, default=1500)
    args = ap.parse_args()
    g = Gen(args.seed)
    prog = [
        "import re",
        "def sp(m, n):",
        "    if m is None:",
        "        return 'None'",
        "    return ' '.join('%d,%d' % m.span(i) for i in range(n + 1))",
        "def hx(s):",
        "    return s.hex() if isinstance(s, bytes) else s.encode().hex()",
        "def run(p, n, s, t):",
        "    try:",
        "        rx = re.compile(p)",
        "    except ValueError as e:",
        "        print('skipped:', e)",
        "        return",
        "    out = [sp(rx.match(s), n), sp(rx.search(s), n), hx(rx.sub(t, s))]",
        "    if n == 0:",
        "        out.append(' '.join(hx(x) for x in rx.split(s)))",
        "    print(' | '.join(out))",
    ]
    want = []
    cases_text = []
    cases = 0
    while cases < args.cases:
        p = g.pattern()
        try:
            rx = cpython(p)
        except re.error:
            continue
        n = rx.groups
        if n > 20:
            continue
        cases += 1
        s = g.subject()
        as_bytes = g.r.random() < 0.5 and p.isascii()
        if as_bytes:
            # The same case as bytes: matched byte by byte on both sides
            # (ASCII patterns only: a multi-byte character in a bytes pattern
            # is several elements, and nested quantifiers over them can take
            # either engine exponential time).
            rx = cpython_bytes(p)
            p, s = p.encode(), s.encode()
        t = "<\\g<%d>|\\%d>" % (n, g.r.randint(1, n)) if n else "<>"
        if as_bytes:
            t = t.encode()
        prog.append("run(%r, %d, %r, %r)" % (p, n, s, t))
        out = [spans(rx.match(s), n), spans(rx.search(s), n), hexs(board_sub(rx, t, s))]
        if n == 0:
            out.append(" ".join(hexs(x) for x in board_split(rx, s)))
        want.append(" | ".join(out))
        cases_text.append("pattern %r subject %r template %r" % (p, s, t))
    got = run_program(args.velorin, "\n".join(prog) + "\n")
    # Patterns whose program needs a jump beyond a signed byte are refused
    # by the board ("regex too complex"): counted, not compared.
    skipped = sum(1 for line in got if line == "skipped: regex too complex")
    keep = [i for i, line in enumerate(got) if line != "skipped: regex too complex"]
    bad = compare([got[i] for i in keep], [want[i] for i in keep if i < len(want)],
                  "case", [cases_text[i] for i in keep if i < len(cases_text)])
    print("%d cases, %d compared, %d refused as too complex, %d differ" % (cases, len(keep), skipped, bad))
    # The refusals are a limit of the engine, not the point of the check.
    sys.exit(1 if bad or len(got) != len(want) or skipped > cases // 10 else 0)


if __name__ == "__main__":
    main()
