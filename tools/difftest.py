#!/usr/bin/env python3
"""Random-program differential test against CPython.

    tools/difftest.py [--minutes M] [--jobs J] [--seed S] [--out DIR]
                      [--runner PATH] [--python PATH] [--board]

Writes random but well-defined programs in the part of the language where
this interpreter and CPython agree (integers of any size, strings, lists,
tuples, dictionaries and sets printed in sorted order, slices with step 1,
comprehensions, functions with every kind of parameter, closures, classes
with properties and inheritance, exceptions, generators, and % / format /
f-string formatting of integers and strings), runs each on the interpreter
(build/release/vx_run_host, or `velorin run --clock virtual` with --board)
and on CPython, and keeps every program whose output differs in DIR with
both outputs. Prints a summary line every minute and the totals at the end.

Deliberately left out, because the two are meant to differ there: floats
(single precision here), the iteration order of dictionaries and sets,
exception messages (only exception type names are printed; UnboundLocalError
is a NameError here), step slices of str/bytes/tuple, reflected comparisons
with user classes, hashes, object addresses, str.center, in-place * on
lists, sorting of equal but distinguishable items (the sort is not stable
here) and of lists of mixed types, bool as a subclass of int, case changes, character classes and padding of non-ASCII text, range() and indices
beyond the machine word, format() and next() with a default (not built in
here), and repeated keyword arguments (a run-time error here).
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORDS = ['a', 'b', 'ab', 'ba', 'abc', 'xyz', 'hello', 'Hi', ' x ', '', 'a,b', 'a b c', '12', '007', 'é', 'AbC']
EXC_TYPES = ['ValueError', 'KeyError', 'IndexError', 'TypeError', 'RuntimeError', 'ZeroDivisionError',
             'AttributeError', 'LookupError', 'ArithmeticError', 'Exception']


class Gen:
    """Builds one program: statements over typed variables."""

    def __init__(self, rnd):
        self.r = rnd
        self.lines = []
        self.indent = 0
        # name -> type ('int', 'str', 'list', 'tuple', 'dict', 'obj', 'gen', 'func')
        self.vars = {}
        self.n = 0
        self.funcs = []  # (name, n_params) of int functions
        self.classes = []  # class names with an int field v and method m(int) -> int
        self.depth = 0

    # ---- helpers --------------------------------------------------------------
    def emit(self, s):
        self.lines.append('    ' * self.indent + s)

    def fresh(self, prefix='v'):
        self.n += 1
        return '%s%d' % (prefix, self.n)

    def pick(self, seq):
        return self.r.choice(seq)

    def chance(self, p):
        return self.r.random() < p

    def var_of(self, t):
        names = [k for k, v in self.vars.items() if v == t]
        return self.pick(names) if names else None

    # ---- expressions ----------------------------------------------------------
    def small(self):
        return str(self.r.randint(-5, 12))

    def int_lit(self):
        k = self.r.random()
        if k < 0.5:
            return self.small()
        if k < 0.7:
            return str(self.r.randint(-1000, 100000))
        if k < 0.85:
            return '(2 ** %d %s %d)' % (self.r.choice([29, 30, 31, 32, 40, 62, 63, 64, 100]), self.pick('+-'),
                                         self.r.randint(0, 3))
        if k < 0.95:
            return str(self.r.choice([2 ** 30 - 1, -2 ** 30, 2 ** 31 - 1, -2 ** 31, 10 ** 20, -(10 ** 18) - 7]))
        return hex(self.r.randint(0, 2 ** 70)) if self.chance(0.5) else bin(self.r.randint(0, 300))

    def index_expr(self):
        # Indices within the machine word (beyond it the index error type is
        # OverflowError here).
        return self.pick([self.small(), '-1', '0', '(%s %% 7)' % self.int_expr(1), '-2'])

    def int_expr(self, d=None):
        d = self.depth_budget(d)
        if d <= 0 or self.chance(0.25):
            v = self.var_of('int')
            return v if v and self.chance(0.6) else self.int_lit()
        k = self.r.randrange(20)
        a = lambda: self.int_expr(d - 1)
        if k < 5:
            return '(%s %s %s)' % (a(), self.pick(['+', '-', '*', '+', '-']), a())
        if k == 5:
            return '(%s %s %s)' % (a(), self.pick(['//', '%']), a())
        if k == 6:
            return '(%s %s %s)' % (a(), self.pick(['&', '|', '^']), a())
        if k == 7:
            return '(%s %s %d)' % (a(), self.pick(['<<', '>>']), self.r.randint(0, 70))
        if k == 8:
            return '%s(%s)' % (self.pick(['abs', '-', '~', '+']), a())
        if k == 9:
            return 'len(%s)' % self.pick([self.str_expr(d - 1), self.list_expr(d - 1), self.tuple_expr(d - 1)])
        if k == 10:
            return '%s(%s)' % (self.pick(['sum', 'max', 'min', 'len']), self.list_expr(d - 1))
        if k == 11:
            return '%s[%s]' % (self.list_expr(d - 1), self.index_expr())
        if k == 12:
            return '(%s if %s else %s)' % (a(), self.bool_expr(d - 1), a())
        if k == 13:
            return '%s.%s(%s)' % (self.str_expr(d - 1), self.pick(['find', 'count', 'rfind']), self.str_expr(0))
        if k == 14:
            return 'int(%s)' % self.pick(['%r' % self.pick(['12', ' -7 ', '0', '1_000', 'x', '99999999999999999999']),
                                          'str(%s)' % a(), '%s, %d' % (repr(self.pick(['ff', '101', '-7f', '0x1f'])),
                                                                         self.pick([16, 2, 8, 0]))])
        if k == 15 and self.funcs:
            name, n = self.pick(self.funcs)
            return '%s(%s)' % (name, ', '.join(a() for _ in range(n)))
        if k == 16:
            return 'pow(%s, %d)' % (a(), self.r.randint(0, 6))
        if k == 17:
            return '%s(%s, %s)' % (self.pick(['max', 'min']), a(), a())
        if k == 18 and self.classes:
            cls = self.pick(self.classes)
            return '%s(%s).%s' % (cls, a(), self.pick(['v', 'm(%s)' % a(), 'twice']))
        if k == 19:
            return 'divmod(%s, %s)[%d]' % (a(), a(), self.r.randint(0, 1))
        return self.int_lit()

    def depth_budget(self, d):
        return 2 if d is None else d

    def str_lit(self):
        return repr(self.pick(WORDS))

    def str_expr(self, d=None):
        d = self.depth_budget(d)
        if d <= 0 or self.chance(0.3):
            v = self.var_of('str')
            return v if v and self.chance(0.6) else self.str_lit()
        k = self.r.randrange(15)
        s = lambda: self.str_expr(d - 1)
        if k < 2:
            return '(%s + %s)' % (s(), s())
        if k == 2:
            return '(%s * %d)' % (s(), self.r.randint(-1, 3))
        if k == 3:
            return '%s[%s:%s]' % (s(), self.pick(['', self.index_expr()]), self.pick(['', self.index_expr()]))
        if k == 4:
            return '%s[%s]' % (s(), self.index_expr())
        if k == 5:
            return 'str(%s)' % self.pick([self.int_expr(d - 1), self.list_expr(d - 1), self.tuple_expr(d - 1),
                                          self.bool_expr(d - 1), 'None'])
        if k == 6:
            # Case changes only on ASCII text (other letters keep their case here).
            if self.chance(0.5):
                return '%r.%s()' % (self.pick(['ab', 'Hi', 'AbC', 'x y', '12a']), self.pick(['upper', 'lower']))
            return '%s.%s()' % (s(), self.pick(['strip', 'lstrip', 'rstrip']))
        if k == 7:
            return '%s.replace(%s, %s)' % (s(), self.str_lit(), self.str_lit())
        if k == 8:
            return '%s.join(%s)' % (self.str_lit(), self.strlist_expr(d - 1))
        if k == 9:
            return self.format_expr(d - 1)
        if k == 10:
            return '%s(%s)' % (self.pick(['hex', 'bin', 'oct']), self.int_expr(d - 1))
        if k == 11:
            return 'repr(%s)' % self.pick([s(), self.list_expr(d - 1), self.tuple_expr(d - 1)])
        if k == 12:
            return 'chr(%d)' % self.r.choice([65, 97, 48, 233, 8364, 32])
        if k == 13:
            return '%s.strip(%s)' % (s(), self.str_lit())
        if k == 14:
            return '(%s if %s else %s)' % (s(), self.bool_expr(d - 1), s())
        return self.str_lit()

    def format_expr(self, d):
        k = self.r.randrange(6)
        i = self.int_expr(d)
        # Padding counts bytes here, code points in CPython: ASCII text only.
        s = repr(self.pick([w for w in WORDS if w.isascii()]))
        if k == 0:
            spec = self.pick(['%d', '%5d', '%-5d', '%05d', '%x', '%X', '%o', '%+d', '%3s', '%-4s', '%s', '%r', '%%'])
            if spec == '%%':
                return "'100%%'"
            arg = s if spec[-1] in 'sr' else i
            return "(%r %% (%s,))" % ('<' + spec + '>', arg)
        if k == 1:
            spec = self.pick(['', '>5', '<5', '05', 'x', 'X', 'b', 'o', '+', ',', '_', '#x', '08b'])
            return "'{:%s}'.format(%s)" % (spec, i)
        if k == 2:
            spec = self.pick(['', '>6', '<6', '.2'])
            return '%r.format(%s)' % ('{:' + spec + '}' if spec else '{}', s)
        if k == 3:
            return "'{0}-{1}-{0}'.format(%s, %s)" % (i, s)
        if k == 4:
            # Inside the f-string only names and literals (no nested quotes).
            i = self.int_expr(0)
            return 'f"[{%s}|{%s!r}|{%s:>4}|{%s}]"' % (i, s, i, s)
        return "'%%s=%%d' %% (%s, %s)" % (s, i)

    def strlist_expr(self, d):
        k = self.r.randrange(4)
        if k == 0:
            return '[%s]' % ', '.join(self.str_expr(d) for _ in range(self.r.randint(0, 3)))
        if k == 1:
            return '%s.split(%s)' % (self.str_expr(d), self.pick(['', "','", "' '", "'a'"]))
        if k == 2:
            return '[str(x) for x in %s]' % self.list_expr(d)
        return 'sorted(%s)' % self.strlist_expr(0) if d > 0 else "['q']"

    def list_expr(self, d=None):
        d = self.depth_budget(d)
        if d <= 0 or self.chance(0.25):
            v = self.var_of('list')
            if v and self.chance(0.6):
                return v
            return '[%s]' % ', '.join(self.int_lit() for _ in range(self.r.randint(0, 4)))
        k = self.r.randrange(12)
        l = lambda: self.list_expr(d - 1)
        if k == 0:
            return 'list(range(%s))' % ', '.join(self.small() for _ in range(self.r.randint(1, 3)))
        if k == 1:
            return 'sorted(%s)' % l() if self.chance(0.7) else 'sorted(%s, reverse=True)' % l()
        if k == 2:
            return '%s[%s:%s]' % (l(), self.pick(['', self.index_expr()]), self.pick(['', self.index_expr()]))
        if k == 3:
            return '%s[::%s]' % (l(), self.pick(['-1', '2', '-2', '3']))
        if k == 4:
            return '[%s for x in %s if %s]' % (self.pick(['x', 'x * 2', '-x', 'x % 3', 'x + 1']), l(),
                                              self.pick(['x', 'x > 0', 'x % 2', 'True']))
        if k == 5:
            return '(%s + %s)' % (l(), self.small_list())
        if k == 6:
            # Repetition of a literal only: lists do not grow without bound.
            return '(%s * %d)' % (self.small_list(), self.r.randint(0, 3))
        if k == 7:
            return 'list(reversed(%s))' % l()
        if k == 8:
            return '[%s]' % ', '.join(self.int_expr(d - 1) for _ in range(self.r.randint(0, 4)))
        if k == 9:
            return 'list(map(abs, %s))' % l()
        if k == 10:
            return '[len(w) for w in %s]' % self.strlist_expr(d - 1)
        if k == 11:
            g = self.var_of('genf')
            if g:
                return 'list(%s(%s))' % (g, self.small())
        return '[%s]' % self.int_lit()

    def small_list(self):
        return '[%s]' % ', '.join(self.int_lit() for _ in range(self.r.randint(0, 4)))

    def tuple_expr(self, d=None):
        d = self.depth_budget(d)
        k = self.r.randrange(5)
        if d <= 0 or k == 0:
            return '(%s)' % ''.join(self.int_lit() + ', ' for _ in range(self.r.randint(0, 3)))
        if k == 1:
            return 'tuple(%s)' % self.list_expr(d - 1)
        if k == 2:
            return '(%s, %s)' % (self.int_expr(d - 1), self.str_expr(d - 1))
        if k == 3:
            return 'divmod(%s, %s)' % (self.int_expr(d - 1), self.int_expr(d - 1))
        return '%s[%s:%s]' % (self.tuple_expr(d - 1), self.pick(['', '1']), self.pick(['', '-1', '3']))

    def bool_expr(self, d=None):
        d = self.depth_budget(d)
        k = self.r.randrange(9)
        if d <= 0 or k == 0:
            return '(%s %s %s)' % (self.int_expr(0), self.pick(['<', '>', '==', '!=', '<=', '>=']), self.int_expr(0))
        if k == 1:
            return '(%s %s %s)' % (self.str_expr(d - 1), self.pick(['<', '==', '!=', '>=', 'in', 'not in']),
                                   self.str_expr(d - 1))
        if k == 2:
            return '(%s in %s)' % (self.int_expr(d - 1), self.list_expr(d - 1))
        if k == 3:
            return '(%s %s %s)' % (self.bool_expr(d - 1), self.pick(['and', 'or']), self.bool_expr(d - 1))
        if k == 4:
            return '(not %s)' % self.bool_expr(d - 1)
        if k == 5:
            return '(%s %s %s)' % (self.list_expr(d - 1), self.pick(['<', '==', '>=']), self.list_expr(d - 1))
        if k == 6:
            return '%s.%s(%s)' % (self.str_expr(d - 1), self.pick(['startswith', 'endswith']), self.str_lit())
        if k == 7:
            return 'bool(%s)' % self.pick([self.int_expr(d - 1), self.str_expr(d - 1), self.list_expr(d - 1)])
        return '(%s < %s < %s)' % (self.int_expr(0), self.int_expr(0), self.int_expr(0))

    def extra_expr(self, d):
        l = lambda: self.list_expr(d)
        st = lambda: self.str_expr(d)
        k = self.r.randrange(24)
        if k == 0:
            return 'sorted(set(%s) %s set(%s))' % (l(), self.pick(['|', '&', '-', '^']), l())
        if k == 1:
            return '%s(x %s 0 for x in %s)' % (self.pick(['any', 'all']), self.pick(['>', '<', '==']), l())
        if k == 2:
            return 'list(enumerate(%s, %s))' % (st(), self.small())
        if k == 3:
            return 'list(zip(%s, %s))' % (l(), st())
        if k == 4:
            return '%s.split(%r, %d)' % (st(), self.pick([',', ' ', 'a', 'b']), self.r.randint(-1, 3))
        if k == 5:
            return '%s.rsplit(%r, %d)' % (st(), self.pick([',', ' ', 'a']), self.r.randint(0, 3))
        if k == 6:
            return '%s.%s(%r)' % (st(), self.pick(['partition', 'rpartition']), self.pick([',', ' ', 'a', 'bc']))
        if k == 7:
            # Character classes are ASCII here.
            return '%r.%s()' % (self.pick([w for w in WORDS if w.isascii()] + ['a\nb', 'x\r\ny\n']),
                                self.pick(['isdigit', 'isalpha', 'isspace', 'isupper', 'islower', 'splitlines']))
        if k == 8:
            return '%s.index(%s)' % (st(), self.str_lit())
        if k == 9:
            return 'sorted(%s, key=lambda x: %s)' % (l(), self.pick(['-x', '(x % 3, x)', 'abs(x) * 2 + (x < 0)']))
        if k == 10:
            return '[ord(c) for c in %s]' % st()
        if k == 11:
            return '%s(%s)' % (self.pick(['min', 'max', 'sorted']), self.strlist_expr(d) if d > 0 else "['b', 'a']")
        if k == 12:
            return 'bytes(%s)' % self.pick(['[1, 2, 255]', '%d' % self.r.randint(0, 4), "'ab', 'utf-8'", 'b"xy"'])
        if k == 13:
            return "(b'%s' + bytes([%d]))[%s]" % (self.pick(['ab', 'xyz', '']), self.r.randint(0, 255), self.index_expr())
        if k == 14:
            return "%s.encode()" % st()
        if k == 15:
            return "bytes.fromhex(%r)" % self.pick(['00ff', '1 2', 'zz', 'aB01'])
        if k == 16:
            return "b'%s'.hex()" % self.pick(['ab', '\\x00\\xff', ''])
        if k == 17:
            return "(%s).to_bytes(%d, %r)" % (self.int_expr(0), self.r.randint(1, 9), self.pick(['big', 'little']))
        if k == 18:
            return "int.from_bytes(%s, %r)" % (self.pick(["b'\\x01\\x00'", "b'\\xff' * 9", "b''", "bytes(3)"]),
                                              self.pick(['big', 'little']))
        if k == 19:
            # (bool is not a subclass of int here)
            return 'isinstance(%s, %s)' % (self.pick([self.int_expr(0), self.str_expr(0), self.list_expr(0)]),
                                           self.pick(['int', 'str', 'list', 'tuple', '(int, str)', 'bool']))
        if k == 20:
            return 'sum(%s, %s)' % (l(), self.int_expr(0))
        if k == 21:
            return '[[i * j for j in range(%d)] for i in range(%d)]' % (self.r.randint(0, 3), self.r.randint(0, 3))
        if k == 22:
            return "%s.startswith((%s, %s))" % (st(), self.str_lit(), self.str_lit())
        return '%s.count(%s)' % (l(), self.int_expr(0))

    def any_expr(self, d=None):
        if self.chance(0.25):
            return self.extra_expr(self.depth_budget(d) - 1)
        k = self.r.randrange(10)
        if k < 3:
            return self.int_expr(d)
        if k < 5:
            return self.str_expr(d)
        if k < 7:
            return self.list_expr(d)
        if k == 7:
            return self.tuple_expr(d)
        if k == 8:
            return self.bool_expr(d)
        v = self.var_of('dict')
        if v:
            return self.pick(['sorted(%s.items())' % v, 'sorted(%s)' % v, 'len(%s)' % v,
                              '%s.get(%s, -1)' % (v, self.str_lit()), '%r in %s' % (self.pick(WORDS), v)])
        return 'sorted({%s})' % ', '.join(self.int_expr(0) for _ in range(self.r.randint(0, 4)))

    def cond(self, d):
        # A condition whose failure prints its exception and counts as false.
        return 'safe(lambda: %s, False)' % self.bool_expr(d)

    # ---- statements -----------------------------------------------------------
    def print_guarded(self, expr):
        self.emit('try:')
        self.emit('    print(%s)' % expr)
        self.emit('except Exception as e:')
        self.emit("    print('E', type(e).__name__)")

    def assign(self):
        t = self.pick(['int', 'int', 'str', 'list', 'list', 'dict'])
        name = self.var_of(t) if self.chance(0.3) else None
        name = name or self.fresh()
        if t == 'int':
            expr = self.int_expr()
        elif t == 'str':
            expr = self.str_expr()
        elif t == 'list':
            expr = self.list_expr()
        else:
            expr = '{%s}' % ', '.join('%s: %s' % (self.str_lit(), self.int_expr(0)) for _ in range(self.r.randint(0, 4)))
            if self.chance(0.3):
                expr = '{w: len(w) for w in %s}' % self.strlist_expr(1)
        # The value is computed under protection; a failure leaves a default.
        default = {'int': '0', 'str': "''", 'list': '[]', 'dict': '{}'}[t]
        self.emit('try:')
        self.emit('    %s = %s' % (name, expr))
        self.emit('except Exception as e:')
        self.emit("    print('E', type(e).__name__)")
        self.emit('    %s = %s' % (name, default))
        self.vars[name] = t

    def mutate(self):
        lv = self.var_of('list')
        dv = self.var_of('dict')
        iv = self.var_of('int')
        opts = []
        if lv:
            opts += ['%s.append(%s)' % (lv, self.int_expr(1)), '%s.extend(%s)' % (lv, self.small_list()),
                     '%s.insert(%s, %s)' % (lv, self.index_expr(), self.int_expr(0)),
                     'print(%s.pop())' % lv, 'print(%s.pop(%s))' % (lv, self.index_expr()),
                     '%s.remove(%s)' % (lv, self.int_expr(0)), '%s.sort()' % lv, '%s.reverse()' % lv,
                     'del %s[%s]' % (lv, self.index_expr()), 'del %s[%s:%s]' % (lv, self.index_expr(), self.index_expr()),
                     '%s[%s] = %s' % (lv, self.index_expr(), self.int_expr(1)),
                     '%s[%s:%s] = %s' % (lv, self.index_expr(), self.index_expr(), self.small_list()),
                     '%s += %s' % (lv, self.small_list()), 'print(%s.index(%s))' % (lv, self.int_expr(0)),
                     'print(%s.count(%s))' % (lv, self.int_expr(0)), '%s.clear()' % lv if self.chance(0.2) else 'pass']
        if dv:
            k = self.str_lit()
            opts += ['%s[%s] = %s' % (dv, k, self.int_expr(1)), 'del %s[%s]' % (dv, k),
                     'print(%s.pop(%s, None))' % (dv, k), '%s.setdefault(%s, 0)' % (dv, k),
                     '%s.update({%s: 1})' % (dv, k), '%s[%s] = %s.get(%s, 0) + 1' % (dv, k, dv, k)]
        if iv:
            opts += ['%s %s= %s' % (iv, self.pick(['+', '-', '*', '//', '%', '&', '|', '^']), self.int_expr(1)),
                     '%s <<= %d' % (iv, self.r.randint(0, 40)), '%s >>= %d' % (iv, self.r.randint(0, 40))]
        if not opts:
            return self.assign()
        self.emit('try:')
        self.emit('    ' + self.pick(opts))
        self.emit('except Exception as e:')
        self.emit("    print('E', type(e).__name__)")

    def block(self, n):
        self.indent += 1
        before = dict(self.vars)
        for _ in range(n):
            self.statement()
        self.vars = before  # names bound inside may be unbound on other paths
        self.indent -= 1

    def statement(self):
        self.depth += 1
        k = self.r.randrange(36) if self.depth < 4 else self.r.randrange(10)
        if k < 3:
            self.assign()
        elif k < 6:
            self.mutate()
        elif k < 10:
            self.print_guarded(self.any_expr())
        elif k < 12:
            self.emit('if %s:' % self.cond(1))
            self.block(self.r.randint(1, 2))
            if self.chance(0.5):
                self.emit('elif %s:' % self.cond(1))
                self.block(1)
            if self.chance(0.5):
                self.emit('else:')
                self.block(1)
        elif k < 14:
            var = self.fresh('i')
            self.emit('for %s in safe(lambda: %s, ()):' % (var, self.pick([self.list_expr(1),
                                                                            'range(%d)' % self.r.randint(0, 5),
                                                                            self.str_expr(1), self.tuple_expr(1)])))
            self.indent += 1
            self.vars[var] = 'any'
            self.emit('print(%s)' % var)
            if self.chance(0.3):
                self.emit('if %s:' % self.cond(0))
                self.emit('    %s' % self.pick(['break', 'continue']))
            self.indent -= 1
            self.block(1)
            if self.chance(0.2):
                self.emit('else:')
                self.emit("    print('loop done')")
        elif k < 15:
            c = self.fresh('w')
            self.emit('%s = 0' % c)
            self.emit('while %s < %d:' % (c, self.r.randint(0, 4)))
            self.emit('    %s += 1' % c)
            self.block(1)
        elif k < 17:
            self.try_block()
        elif self.indent > 0:
            # Definitions only at module level, where every later use sees them.
            self.print_guarded(self.any_expr())
        elif k < 19:
            self.def_function()
        elif k < 20:
            self.def_class()
        elif k < 21:
            self.def_generator()
        elif k < 22:
            self.closure()
        elif k < 23:
            self.unpack()
        elif k < 24:
            self.varargs()
        elif k < 25:
            self.with_block()
        elif k < 26:
            self.finally_function()
        elif k < 27:
            self.exception_classes()
        elif k < 28:
            self.dunder_class()
        elif k < 31:
            self.control_flow()
        elif k < 32:
            self.propagation()
        else:
            self.print_guarded(self.any_expr())
        self.depth -= 1

    def try_block(self):
        exc = self.pick(EXC_TYPES)
        raised = self.pick(EXC_TYPES[:6])
        # An outer handler takes what the inner one lets through.
        self.emit('try:')
        self.indent += 1
        self.emit('try:')
        self.indent += 1
        self.emit("print('try')")
        if self.chance(0.6):
            self.emit('if %s:' % self.cond(0))
            self.emit('    raise %s(%s)' % (raised, self.str_lit()))
        before = dict(self.vars)
        self.statement()
        self.vars = before  # the raise may have skipped the bindings
        self.indent -= 1
        self.emit('except %s as e:' % (exc if self.chance(0.7) else '(%s, %s)' % (exc, self.pick(EXC_TYPES))))
        self.emit("    print('caught', type(e).__name__, len(e.args))")
        if self.chance(0.3):
            self.emit('    try:')
            self.emit('        raise ValueError(1)')
            self.emit('    except ValueError as e2:')
            self.emit("        print('nested', e2.__context__ is e)")
        if self.chance(0.4):
            self.emit('else:')
            self.emit("    print('else')")
        if self.chance(0.5):
            self.emit('finally:')
            self.emit("    print('finally')")
        self.indent -= 1
        self.emit('except Exception as e:')
        self.emit("    print('outer', type(e).__name__)")

    def def_function(self):
        name = self.fresh('f')
        n = self.r.randint(0, 3)
        params = ['p%d' % i for i in range(n)]
        saved = self.vars
        self.vars = {p: 'int' for p in params}
        self.vars.update({k: v for k, v in saved.items() if v in ('func',)})
        sig = ', '.join(params)
        if self.chance(0.3) and n:
            sig = ', '.join(params[:-1] + ['%s=%s' % (params[-1], self.small())])
        self.emit('def %s(%s):' % (name, sig))
        self.indent += 1
        body = self.r.randint(0, 2)
        for _ in range(body):
            self.statement()
        if self.chance(0.3):
            self.emit('if %s:' % self.cond(0))
            self.emit('    return %s' % self.int_expr(1))
        self.emit('return %s' % self.int_expr(1))
        self.indent -= 1
        self.vars = saved
        self.vars[name] = 'func'
        self.funcs.append((name, n))
        self.print_guarded('%s(%s)' % (name, ', '.join(self.int_expr(0) for _ in range(n))))

    def def_class(self):
        name = self.fresh('C')
        base = self.pick(self.classes) if self.classes and self.chance(0.4) else None
        self.emit('class %s%s:' % (name, '(%s)' % base if base else ''))
        self.indent += 1
        self.emit('kind = %s' % self.str_lit())
        self.emit('def __init__(self, v):')
        if base:
            self.emit('    super().__init__(v + 1)')
        else:
            self.emit('    self.v = v')
        self.emit('    self.log = []')
        self.emit('def m(self, x):')
        self.emit('    self.log.append(x)')
        if base and self.chance(0.5):
            self.emit('    return super().m(x) * 2')
        else:
            self.emit('    return self.v %s x' % self.pick(['+', '-', '*', '^']))
        self.emit('@property')
        self.emit('def twice(self):')
        self.emit('    return self.v * 2')
        self.emit('def __repr__(self):')
        self.emit("    return '%s(%%r)' %% (self.v,)" % name)
        self.emit('def __eq__(self, other):')
        self.emit('    return isinstance(other, %s) and self.v == other.v' % name)
        self.emit('def __lt__(self, other):')
        self.emit('    return self.v < other.v')
        self.emit('def __add__(self, other):')
        self.emit('    return %s(self.v + (other.v if isinstance(other, %s) else other))' % (name, name))
        self.emit('__radd__ = __add__')
        self.emit('def __len__(self):')
        self.emit('    return abs(self.v) % 10')
        self.emit('def __getitem__(self, i):')
        self.emit('    if i >= 3:')
        self.emit('        raise IndexError(i)')
        self.emit('    return self.v + i')
        self.indent -= 1
        self.classes.append(name)
        o = self.fresh('o')
        self.emit('try:')
        self.emit('    %s = %s(%s)' % (o, name, self.int_expr(1)))
        self.emit('except Exception as e:')
        self.emit("    print('E', type(e).__name__)")
        self.emit('    %s = %s(1)' % (o, name))
        self.vars[o] = 'obj'
        for expr in ['%s.m(%s)' % (o, self.int_expr(0)), '%s.twice' % o, 'repr(%s)' % o, '%s + %s' % (o, self.small()),
                     '%s + %s' % (self.small(), o), 'len(%s)' % o, 'list(%s)' % o, 'sorted([%s(3), %s(1), %s])' % (name, name, o),
                     '%s == %s(%s.v)' % (o, name, o), '%s.kind' % o, 'isinstance(%s, %s)' % (o, base or 'object'),
                     '%s.log' % o, 'getattr(%s, "nope", 7)' % o, 'hasattr(%s, "twice")' % o]:
            if self.chance(0.4):
                self.print_guarded(expr)

    def def_generator(self):
        name = self.fresh('g')
        self.emit('def %s(n):' % name)
        self.indent += 1
        k = self.r.randrange(4)
        if k == 0:
            self.emit('for i in range(n):')
            self.emit('    yield i * %s' % self.small())
        elif k == 1:
            self.emit('yield from range(n)')
            self.emit('yield from %s' % self.list_expr(0))
        elif k == 2:
            self.emit('total = 0')
            self.emit('while total < n:')
            self.emit('    x = yield total')
            self.emit('    total += 1 if x is None else x')
        else:
            self.emit('try:')
            self.emit('    yield 1')
            self.emit('    yield 2')
            self.emit('finally:')
            self.emit("    print('gen cleanup')")
        self.indent -= 1
        self.vars[name] = 'genf'
        self.print_guarded('list(%s(%s))' % (name, self.pick(['3', '0', '5', '-1'])))
        if k == 2 and self.chance(0.5):
            g = self.fresh('gi')
            self.emit('%s = %s(10)' % (g, name))
            self.print_guarded('[next(%s), %s.send(3), %s.send(2), list(%s)]' % (g, g, g, g))
        if k == 3 and self.chance(0.7):
            g = self.fresh('gi')
            self.emit('%s = %s(1)' % (g, name))
            self.print_guarded('next(%s)' % g)
            self.emit('%s.close()' % g)
        self.print_guarded('sum(x for x in %s(%d) if x %% 2 == 0)' % (name, self.r.randint(0, 6)))

    def closure(self):
        mk = self.fresh('mk')
        self.emit('def %s(start):' % mk)
        self.emit('    count = start')
        self.emit('    def step(k=1):')
        self.emit('        nonlocal count')
        self.emit('        count += k')
        self.emit('        return count')
        self.emit('    return step')
        c = self.fresh('c')
        self.emit('%s = %s(%s)' % (c, mk, self.int_expr(0)))
        self.print_guarded('[%s(), %s(%s), %s()]' % (c, c, self.small(), c))
        self.print_guarded('[(lambda x, y=%s: x * y)(i) for i in range(3)]' % self.small())

    def unpack(self):
        a, b, c = self.fresh('u'), self.fresh('u'), self.fresh('u')
        src = self.pick([self.list_expr(1), self.tuple_expr(1), self.str_expr(1)])
        form = self.pick(['%s, %s = %s', '%s, *%s = %s', '*%s, %s = %s', '%s, %s, *%s = %s'])
        n = form.count('%s') - 1
        names = [a, b, c][:n]
        self.emit('try:')
        self.emit('    ' + form % tuple(names + [src]))
        self.emit('    print(%s)' % ', '.join(names))
        self.emit('except Exception as e:')
        self.emit("    print('E', type(e).__name__)")

    def varargs(self):
        name = self.fresh('va')
        self.emit('def %s(a, *args, b=%s, **kw):' % (name, self.small()))
        self.emit('    return a, args, b, sorted(kw.items())')
        calls = ['%s(1)' % name, '%s(1, 2, 3)' % name, '%s(1, b=5, z=6)' % name, '%s(*%s)' % (name, self.small_list()),
                 '%s(1, **{%r: 2})' % (name, self.pick(['b', 'q', 'a'])), '%s(*range(3), **{"c": 4})' % name, '%s()' % name]
        for c in self.r.sample(calls, 3):
            self.print_guarded(c)

    def with_block(self):
        cm = self.fresh('CM')
        self.emit('class %s:' % cm)
        self.emit('    def __enter__(self):')
        self.emit("        print('enter')")
        self.emit('        return %s' % self.small())
        self.emit('    def __exit__(self, t, v, tb):')
        self.emit("        print('exit', t is not None)")
        self.emit('        return %s' % self.pick(['True', 'False', 'None']))
        self.emit('try:')
        self.emit('    with %s() as x:' % cm)
        self.emit('        print(x)')
        self.emit('        if %s:' % self.cond(0))
        self.emit('            raise %s()' % self.pick(EXC_TYPES[:6]))
        self.emit('except Exception as e:')
        self.emit("    print('E', type(e).__name__)")

    def finally_function(self):
        name = self.fresh('ff')
        self.emit('def %s(x):' % name)
        self.emit('    out = []')
        self.emit('    for i in range(3):')
        self.emit('        try:')
        self.emit('            if i == x:')
        self.emit('                %s' % self.pick(['return out', 'break', 'continue', 'raise ValueError(i)']))
        self.emit('            out.append(i)')
        self.emit('        finally:')
        self.emit("            out.append('f%d' % i)")
        if self.chance(0.3):
            self.emit('            if x == 2:')
            self.emit("                return 'overridden'")
        self.emit('    return out')
        for x in range(4):
            self.print_guarded('%s(%d)' % (name, x))

    def exception_classes(self):
        a, b = self.fresh('Err'), self.fresh('Err')
        self.emit('class %s(Exception):' % a)
        self.emit('    pass')
        self.emit('class %s(%s):' % (b, a))
        self.emit('    def __init__(self, code):')
        self.emit('        super().__init__(code, "detail")')
        self.emit('        self.code = code')
        self.emit('try:')
        self.emit('    try:')
        self.emit('        raise %s(%s)' % (b, self.small()))
        self.emit('    except %s as e:' % self.pick([a, b, 'Exception', 'ValueError']))
        self.emit('        print(type(e).__name__, e.args, e.code, isinstance(e, %s))' % a)
        self.emit('        raise KeyError(e.code) from e')
        self.emit('except Exception as e:')
        self.emit('    print(type(e).__name__, type(e.__cause__).__name__, e.__cause__ is e.__context__)')
        self.emit('try:')
        self.emit('    assert %s, %s' % (self.bool_expr(0), self.str_lit()))
        self.emit("    print('assert passed')")
        self.emit('except AssertionError as e:')
        self.emit("    print('AssertionError', e.args)")

    def dunder_class(self):
        name = self.fresh('D')
        self.emit('class %s:' % name)
        self.emit('    items = []')
        self.emit('    def __init__(self, *xs):')
        self.emit('        self.xs = list(xs)')
        self.emit('        %s.items.append(len(xs))' % name)
        self.emit('    def __str__(self):')
        self.emit("        return 'D<%s>' % ','.join(str(x) for x in self.xs)")
        self.emit('    def __repr__(self):')
        self.emit("        return 'D(%r)' % (self.xs,)")
        self.emit('    def __contains__(self, x):')
        self.emit('        return x in self.xs')
        self.emit('    def __iter__(self):')
        self.emit('        for x in self.xs:')
        self.emit('            yield x * 2')
        self.emit('    def __bool__(self):')
        self.emit('        return bool(self.xs)')
        self.emit('    @classmethod')
        self.emit('    def of(cls, n):')
        self.emit('        return cls(*range(n))')
        self.emit('    @staticmethod')
        self.emit('    def twice(x):')
        self.emit('        return x * 2')
        d = self.fresh('d')
        self.emit('%s = %s.of(%d)' % (d, name, self.r.randint(0, 4)))
        for e in ['str(%s)' % d, 'repr(%s)' % d, '[%s]' % d, "'%%s|%%r' %% (%s, %s)" % (d, d), '1 in %s' % d,
                  'list(%s)' % d, 'bool(%s)' % d, '%s.twice(3)' % name, '%s.items' % name, 'sorted(%s)' % d,
                  "f'{%s}'" % d, 'len(%s.xs)' % d]:
            if self.chance(0.5):
                self.print_guarded(e)
        self.emit('print(%s)' % d)

    def flow_body(self, depth, in_loop, in_func):
        # Random nested control structures that log what runs: loops with
        # break, continue and else, try/except/else/finally, with blocks and
        # returns from anywhere in them.
        n = self.r.randint(1, 3)
        for _ in range(n):
            k = self.r.randrange(11 if depth < 4 else 4)
            tag = self.fresh('t')
            if k == 0:
                self.emit("log.append('%s')" % tag)
            elif k == 1 and in_loop:
                self.emit('if %s:' % self.pick(['i % 2', 'i == 1', 'len(log) > 5', 'True', 'i > 2']))
                self.emit('    %s' % self.pick(['break', 'continue']))
            elif k == 2 and in_func:
                self.emit('if %s:' % self.pick(['len(log) % 3 == 0', 'x > 1', 'False', 'True']))
                self.emit("    return '%s'" % tag)
            elif k == 3:
                self.emit('if %s:' % self.pick(['x % 2', 'len(log) > 3', 'x == 2']))
                self.emit('    raise %s(%r)' % (self.pick(['ValueError', 'KeyError', 'IndexError']), tag))
            elif k in (4, 5):
                self.emit('for i in range(%d):' % self.r.randint(0, 4))
                self.indent += 1
                self.emit("log.append('%s%%d' %% i)" % tag)
                self.flow_body(depth + 1, True, in_func)
                self.indent -= 1
                if self.chance(0.3):
                    self.emit('else:')
                    self.emit("    log.append('%s-else')" % tag)
            elif k == 6:
                w = self.fresh('w')
                self.emit('%s = 0' % w)
                self.emit('while %s < %d:' % (w, self.r.randint(0, 3)))
                self.indent += 1
                self.emit('%s += 1' % w)
                self.emit('i = %s' % w)
                self.flow_body(depth + 1, True, in_func)
                self.indent -= 1
            elif k in (7, 8):
                self.emit('try:')
                self.indent += 1
                self.flow_body(depth + 1, in_loop, in_func)
                self.indent -= 1
                form = self.r.randrange(3)
                if form != 1:
                    self.emit('except %s as e:' % self.pick(['ValueError', 'KeyError', 'LookupError', 'Exception']))
                    self.emit("    log.append('%s:' + type(e).__name__)" % tag)
                    if self.chance(0.3):
                        self.emit('    if x == 1:')
                        self.emit('        raise')
                    if self.chance(0.3):
                        self.emit('else:')
                        self.emit("    log.append('%s-else')" % tag)
                if form != 0:
                    self.emit('finally:')
                    self.indent += 1
                    self.emit("log.append('%s-fin')" % tag)
                    if self.chance(0.2) and in_func:
                        self.emit('if x == 3:')
                        self.emit("    return 'fin-return'")
                    self.indent -= 1
            elif k == 9:
                self.emit('with Logged(%r):' % tag)
                self.indent += 1
                self.flow_body(depth + 1, in_loop, in_func)
                self.indent -= 1
            else:
                self.emit('for v in gen_logged(%d):' % self.r.randint(0, 3))
                self.indent += 1
                self.emit("log.append('%s' + str(v))" % tag)
                self.flow_body(depth + 1, True, in_func)
                self.indent -= 1

    def control_flow(self):
        if not getattr(self, 'flow_helpers', False):
            self.flow_helpers = True
            self.emit('class Logged:')
            self.emit('    def __init__(self, tag):')
            self.emit('        self.tag = tag')
            self.emit('    def __enter__(self):')
            self.emit("        log.append(self.tag + '-in')")
            self.emit('    def __exit__(self, t, v, tb):')
            self.emit("        log.append(self.tag + '-out' + ('!' if t else ''))")
            self.emit("        return t is KeyError")
            self.emit('def gen_logged(n):')
            self.emit('    for k in range(n):')
            self.emit('        yield k')
        name = self.fresh('flow')
        self.emit('def %s(x):' % name)
        self.indent += 1
        self.emit('i = 0')
        self.flow_body(0, False, True)
        self.emit("return 'end'")
        self.indent -= 1
        for x in range(4):
            self.emit('log = []')
            self.print_guarded('%s(%d), log' % (name, x))
            self.emit('print(log)')

    def propagation(self):
        names = [self.fresh('lvl') for _ in range(3)]
        for depth, name in enumerate(names):
            self.emit('def %s(x, trail):' % name)
            self.indent += 1
            self.emit("trail.append('enter%d')" % depth)
            self.emit('try:')
            self.indent += 1
            if depth + 1 < len(names):
                self.emit('r = %s(x + 1, trail)' % names[depth + 1])
            else:
                self.emit('r = [1, 2][x] + {"a": 1}["ab"[x % 3]] + x // (x - 4)')
            self.indent -= 1
            exc = self.pick(['IndexError', 'KeyError', 'ZeroDivisionError', 'LookupError', 'ArithmeticError'])
            self.emit('except %s as e:' % exc)
            self.emit("    trail.append('caught%d ' + type(e).__name__)" % depth)
            self.emit('    r = %d' % depth)
            if self.chance(0.3):
                self.emit('    raise RuntimeError(%d) from e' % depth)
            self.emit('finally:')
            self.emit("    trail.append('leave%d')" % depth)
            self.emit('return r')
            self.indent -= 1
        for x in range(4):
            self.emit('trail = []')
            self.print_guarded('%s(%d, trail)' % (names[0], x))
            self.emit('print(trail)')

    def program(self, n_statements):
        # CPython limits the digits of int-to-text conversions; this does not.
        self.emit('import sys')
        self.emit("if hasattr(sys, 'set_int_max_str_digits'):")
        self.emit('    sys.set_int_max_str_digits(0)')
        self.emit('def safe(f, default):')
        self.emit('    try:')
        self.emit('        return f()')
        self.emit('    except Exception as e:')
        self.emit("        print('E', type(e).__name__)")
        self.emit('        return default')
        for _ in range(n_statements):
            self.statement()
        return '\n'.join(self.lines) + '\n'


def run(cmd, path, timeout=20):
    try:
        p = subprocess.run(cmd + [path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        return p.returncode, p.stdout.decode(errors='replace'), p.stderr.decode(errors='replace')
    except subprocess.TimeoutExpired:
        return 'timeout', '', ''


def one(seed, args, tmpdir):
    prog = Gen(random.Random(seed)).program(args.statements)
    path = os.path.join(tmpdir, 'p%d.py' % seed)
    with open(path, 'w') as f:
        f.write(prog)
    ref = run([args.python], path)
    if ref[0] == 'timeout':
        os.unlink(path)
        return 'skipped', seed
    got = run(args.runner_cmd, path)
    os.unlink(path)
    # The runner ends an uncaught exception with its own traceback; only the
    # printed output and whether it failed are compared.
    ok_ref = ref[0] == 0
    ok_got = got[0] == 0
    out = got[1].replace('\r\n', '\n')
    if not ok_got:
        out = out.split('Traceback (most recent call last):\n')[0]
    if out == ref[1] and ok_ref == ok_got:
        return 'same', seed
    os.makedirs(args.out, exist_ok=True)
    base = os.path.join(args.out, 'seed%d' % seed)
    with open(base + '.py', 'w') as f:
        f.write(prog)
    with open(base + '.cpython', 'w') as f:
        f.write(ref[1] + ('\n--- status %s\n%s' % (ref[0], ref[2])))
    with open(base + '.got', 'w') as f:
        f.write(got[1] + ('\n--- status %s\n%s' % (got[0], got[2])))
    return 'differs', seed


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--minutes', type=float, default=1.0)
    ap.add_argument('--jobs', type=int, default=3)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--statements', type=int, default=25)
    ap.add_argument('--out', default='difftest-out')
    ap.add_argument('--runner', default=os.path.join(ROOT, 'build/release/vx_run_host'))
    ap.add_argument('--board', action='store_true', help='run on `velorin run --clock virtual` instead')
    ap.add_argument('--python', default='/usr/bin/python3')
    args = ap.parse_args()
    if args.board:
        args.runner_cmd = [os.path.join(ROOT, 'build/release/velorin'), 'run', '--clock', 'virtual']
    else:
        args.runner_cmd = [args.runner]
    counts = {'same': 0, 'differs': 0, 'skipped': 0}
    end = time.time() + args.minutes * 60
    next_report = time.time() + 60
    seed = args.seed
    with tempfile.TemporaryDirectory() as tmpdir, ThreadPoolExecutor(args.jobs) as pool:
        while time.time() < end:
            batch = [pool.submit(one, s, args, tmpdir) for s in range(seed, seed + args.jobs * 4)]
            seed += args.jobs * 4
            for fut in batch:
                kind, s = fut.result()
                counts[kind] += 1
                if kind == 'differs':
                    print('differs: seed %d' % s, flush=True)
            if time.time() >= next_report:
                next_report += 60
                print('programs %d, same %d, differ %d, skipped %d (next seed %d)' %
                      (sum(counts.values()), counts['same'], counts['differs'], counts['skipped'], seed), flush=True)
    print('total: programs %d, same %d, differ %d, skipped %d; seeds %d..%d' %
          (sum(counts.values()), counts['same'], counts['differs'], counts['skipped'], args.seed, seed - 1))
    return 0


if __name__ == '__main__':
    sys.exit(main())
