# Every binary and unary operator the interpreter loop has a short cut for,
# with operands that take the short cut (small ints, interned strings,
# floats and small ints) and operands that take the general path (big ints,
# bools, heap strings, containers, user classes), including the edges where
# a small-int result overflows into a big one. Each form is also run in the
# in-place spelling and, for comparisons, as a branch.
SMALL_MAX = 2 ** 30 - 1
SMALL_MIN = -2 ** 30


def show(v):
    if isinstance(v, float):
        return '%.6g' % v
    if isinstance(v, str) and v in ('TypeError', 'ZeroDivisionError', 'OverflowError', 'ValueError'):
        return v
    return repr(v)


class N:
    # A user number: every operator reaches its special methods.
    def __init__(self, v):
        self.v = v

    def __repr__(self):
        return 'N(%r)' % self.v

    def __add__(self, o):
        return N(self.v + (o.v if isinstance(o, N) else o))

    def __radd__(self, o):
        return N(o + self.v)

    def __sub__(self, o):
        return N(self.v - (o.v if isinstance(o, N) else o))

    def __rsub__(self, o):
        return N(o - self.v)

    def __mul__(self, o):
        return N(self.v * (o.v if isinstance(o, N) else o))

    def __rmul__(self, o):
        return N(o * self.v)

    def __floordiv__(self, o):
        return N(self.v // (o.v if isinstance(o, N) else o))

    def __mod__(self, o):
        return N(self.v % (o.v if isinstance(o, N) else o))

    def __and__(self, o):
        return N(self.v & (o.v if isinstance(o, N) else o))

    def __or__(self, o):
        return N(self.v | (o.v if isinstance(o, N) else o))

    def __xor__(self, o):
        return N(self.v ^ (o.v if isinstance(o, N) else o))

    def __lt__(self, o):
        return self.v < (o.v if isinstance(o, N) else o)

    def __gt__(self, o):
        return self.v > (o.v if isinstance(o, N) else o)

    def __le__(self, o):
        return self.v <= (o.v if isinstance(o, N) else o)

    def __ge__(self, o):
        return self.v >= (o.v if isinstance(o, N) else o)

    def __eq__(self, o):
        return self.v == (o.v if isinstance(o, N) else o)

    def __ne__(self, o):
        return self.v != (o.v if isinstance(o, N) else o)

    def __neg__(self):
        return N(-self.v)

    def __bool__(self):
        return self.v != 0

    __hash__ = None


def add(a, b): return a + b
def sub(a, b): return a - b
def mul(a, b): return a * b
def floordiv(a, b): return a // b
def mod(a, b): return a % b
def and_(a, b): return a & b
def or_(a, b): return a | b
def xor(a, b): return a ^ b
def truediv(a, b): return a / b


def iadd(a, b):
    a += b
    return a


def isub(a, b):
    a -= b
    return a


def imul(a, b):
    a *= b
    return a


def ifloordiv(a, b):
    a //= b
    return a


def imod(a, b):
    a %= b
    return a


def iand(a, b):
    a &= b
    return a


def ior(a, b):
    a |= b
    return a


def ixor(a, b):
    a ^= b
    return a


def itruediv(a, b):
    a /= b
    return a


arith = [('+', add, iadd), ('-', sub, isub), ('*', mul, imul), ('//', floordiv, ifloordiv), ('%', mod, imod),
         ('&', and_, iand), ('|', or_, ior), ('^', xor, ixor), ('/', truediv, itruediv)]

ints = [0, 1, -1, 7, -7, 3, SMALL_MAX, SMALL_MIN, SMALL_MAX - 1, SMALL_MIN + 1, 2 ** 15, -2 ** 15 - 3, 2 ** 40, -2 ** 40,
        2 ** 30, True, False]
for name, f, fi in arith:
    rows = []
    for a in ints:
        row = []
        for b in ints:
            try:
                r = f(a, b)
            except (ZeroDivisionError, OverflowError, TypeError) as e:
                r = type(e).__name__
            try:
                ri = fi(a, b)
            except (ZeroDivisionError, OverflowError, TypeError) as e:
                ri = type(e).__name__
            if show(r) != show(ri):
                row.append('in-place differs: %s %s' % (show(r), show(ri)))
            row.append(show(r))
        rows.append(' '.join(row))
    print(name)
    for r in rows:
        print(' ', r)

# Floats with small ints and with each other: the loop's float short cut,
# and the general path for bools, big ints and zero divisors.
floats = [0.5, -2.5, 3.0, 0.0, -0.0, 6, -4, 2 ** 40, True, 1.25]
for name, f, fi in arith:
    if name in ('&', '|', '^'):
        continue
    row = []
    for a in floats:
        for b in floats:
            try:
                row.append(show(f(a, b)))
            except (ZeroDivisionError, TypeError) as e:
                row.append(type(e).__name__)
            try:
                row.append(show(fi(a, b)))
            except (ZeroDivisionError, TypeError) as e:
                row.append(type(e).__name__)
    print(name, ' '.join(row))

# Sequences and user classes through the same instructions.
others = [('ab', 'cd'), ('ab', 3), (3, 'ab'), ([1], [2]), ((1,), (2, 3)), ([1], 2), (N(5), 2), (2, N(5)),
          (N(6), N(4)), ('x' * 40, 'y'), ({1}, {2}), ({1, 2}, {2}), (b'a', b'b'), (None, 1), ('ab', None)]
for a, b in others:
    row = []
    for name, f, fi in arith:
        for g in (f, fi):
            try:
                row.append(show(g(a, b)))
            except (TypeError, ZeroDivisionError) as e:
                row.append(type(e).__name__)
    print(show(a)[:20], show(b)[:20], ' '.join(row))


# Comparisons: pushed as a bool, and fused with the branch that follows.
def lt(a, b): return a < b
def gt(a, b): return a > b
def le(a, b): return a <= b
def ge(a, b): return a >= b
def eq(a, b): return a == b
def ne(a, b): return a != b
def b_lt(a, b): return 'y' if a < b else 'n'
def b_gt(a, b): return 'y' if a > b else 'n'
def b_le(a, b): return 'y' if a <= b else 'n'
def b_ge(a, b): return 'y' if a >= b else 'n'
def b_eq(a, b): return 'y' if a == b else 'n'
def b_ne(a, b): return 'y' if a != b else 'n'


def b_not_lt(a, b):
    if not a < b:
        return 'y'
    return 'n'


def w_lt(a, b):
    # The comparison as a loop condition (the jump back to it).
    n = 0
    while a < b and n < 2:
        n += 1
    return n


heap_ab = ''.join(['a', 'b'])
cmps = [lt, gt, le, ge, eq, ne, b_lt, b_gt, b_le, b_ge, b_eq, b_ne, b_not_lt, w_lt]
pairs = [(1, 2), (2, 1), (2, 2), (-1, 1), (SMALL_MIN, SMALL_MAX), (SMALL_MAX, 2 ** 30), (2 ** 40, 2 ** 40),
         (-2 ** 40, 1), (1, 1.0), (0.5, 1), (1, 0.5), (True, 1), (False, 0), (True, 2), ('ab', 'ab'),
         ('ab', heap_ab), (heap_ab, 'ab'), ('ab', 'ac'), ('b', 'ab'), ('ab', 1), ([1, 2], [1, 3]), ((1, 2), (1, 2)),
         (N(3), 4), (4, N(3)), (None, None), (None, 0), ('', ''), ('a' * 30, 'a' * 30 + 'b')]
for a, b in pairs:
    row = []
    for c in cmps:
        try:
            row.append(show(c(a, b)))
        except TypeError:
            row.append('TypeError')
    print(show(a)[:24], show(b)[:24], ' '.join(row))

# Identity, membership and the except test.
same = [1, 2]
print([(a is b, a is not b, a in [b], a not in (b,)) for a, b in [(1, 1), (1, 2), (SMALL_MAX, SMALL_MAX), (None, None),
                                                                 (True, 1), (same, same), (same, [1, 2]), (1, 1.0)]])


def which(exc, spec):
    try:
        raise exc
    except spec:
        return 'caught'
    except BaseException:
        return 'passed'


print([which(e, s) for e, s in [(KeyError, KeyError), (KeyError, LookupError), (KeyError, (ValueError, KeyError)),
                                (KeyError, ValueError), (KeyError('k'), Exception), (StopIteration, (Exception,)),
                                (KeyboardInterrupt, Exception), (KeyboardInterrupt, BaseException)]])


# Unary minus (the smallest small int overflows) and not (bools and others).
def neg(a): return -a
def not_(a): return not a
def b_not(a): return 'y' if not a else 'n'


print([show(neg(a)) for a in [0, 1, -1, SMALL_MAX, SMALL_MIN, 2 ** 40, -2 ** 40, True, False, 0.5, -0.0, N(2)]])
print([not_(a) for a in [True, False, 0, 1, '', 'a', [], [0], None, 0.0, N(0), N(1), 2 ** 40, ()]])
print([b_not(a) for a in [True, False, 0, 1, '', 'a', [], [0], None, 0.0, N(0), N(1), 2 ** 40, ()]])
print([+a for a in [1, -1, SMALL_MIN, 2 ** 40, True, 0.5]], [~a for a in [0, -1, SMALL_MAX, SMALL_MIN, 2 ** 40, True]])


# Truth tests of conditional jumps: bools take the short cut, the rest ask
# the object.
def truth(v):
    r = []
    if v:
        r.append('if')
    if not v:
        r.append('ifnot')
    r.append('and' if v and True else '-')
    r.append('or' if v or False else '-')
    return ''.join(r)


print([truth(v) for v in [True, False, 0, 1, -1, 2 ** 40, 0.0, 0.5, '', 'x', [], [1], {}, {1: 2}, None, N(0), N(3),
                          range(0), range(1), b'', bytearray(1)]])
