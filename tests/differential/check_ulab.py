#!/usr/bin/env python3
"""Checks ulab against numpy on seeded randomised cases.

Every case builds the same arrays on the board and here (from the same
bytes: random float32 data, each element type, C-ordered or as strided,
transposed, reversed and offset views), evaluates the same expression on
both sides and compares the results: element type, shape and values,
within single-precision tolerance where the two compute differently
(library functions, summation order, float64 references). numpy computes
in float32 here; its results in types this module does not have are
compared in the types the module gives instead (64-bit and 32-bit integer
and float64 results as float32, index arrays as uint16). Errors must be
raised on both sides and be of the same class (the board's exception class
appears among the host exception's bases).

Covered: the operators (plain, in-place, reflected, unary) with
broadcasting and promotion between all six types and Python numbers, the
universal functions, reductions along axes, sorting, the shape and
selection functions, indexing and assignment (views, integer and boolean
arrays, aliasing), creation functions, dot, convolve, interp, polyfit,
polyval, trapz, numpy.linalg, numpy.fft, scipy.linalg, scipy.optimize,
scipy.signal, scipy.special and utils. The scipy references are written
here with numpy and math (in double precision).

Needs Debian's python3-numpy: run with Debian's python3 (the check
re-executes itself there when numpy is missing).

    check_ulab.py VELORIN [--seed N] [--cases N] [--batch N] [--verbose] [--qemu build/arm/velorin.elf]
"""
import argparse
import binascii
import math
import os
import random
import struct
import sys
import warnings

try:
    import numpy as np
except ImportError:
    if os.path.exists("/usr/bin/python3") and sys.executable != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vxrun import run_program  # noqa: E402

np.seterr(all="ignore")
warnings.filterwarnings("ignore", category=RuntimeWarning)

INTS = ["uint8", "int8", "uint16", "int16"]
DTYPES = ["bool"] + INTS + ["float32"]
INT_RANGE = {"uint8": (0, 255), "int8": (-128, 127), "uint16": (0, 65535), "int16": (-32768, 32767)}

EXACT = (0.0, 0.0)
CLOSE = (1e-6, 1e-6)      # arithmetic that rounds once more or differently
UFUNC = (1e-5, 2e-6)      # library functions
SUM = (2e-5, 2e-5)        # summation in another order
LINALG = (2e-3, 2e-3)     # factorisations in single precision
LOOSE = (1e-2, 1e-2)      # iterative methods


class Case:
    def __init__(self, what, setup, board, host=None, tol=EXACT, idx=False, stmts=None):
        self.what = what
        self.setup = setup          # [(name, board_text, host_value)]
        self.board = board          # board expression (or variable after stmts)
        self.host = host if host is not None else board   # host expression text or callable
        self.tol = tol
        self.idx = idx              # numpy's int64 index results are uint16 here
        self.stmts = stmts          # statements run first on both sides


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.count = 0

    # ---- values ----------------------------------------------------------------------------

    def values(self, dtype, n, lo=None, hi=None, special=False):
        r = self.r
        if dtype == "bool":
            return np.array([r.random() < 0.5 for _ in range(n)], dtype=bool)
        if dtype in INT_RANGE:
            a, b = INT_RANGE[dtype]
            if lo is not None:
                a, b = max(a, lo), min(b, hi)
            if r.random() < 0.3:
                # A narrow range gives ties and repeats.
                mid = r.randint(a, b)
                a, b = max(a, mid - 3), min(b, mid + 3)
            return np.array([r.randint(a, b) for _ in range(n)], dtype=dtype)
        lo = -10.0 if lo is None else lo
        hi = 10.0 if hi is None else hi
        v = np.array([r.uniform(lo, hi) for _ in range(n)], dtype=np.float32)
        if r.random() < 0.2 and n:
            # Values with few digits, equal values and signed zeros.
            for i in range(n):
                if r.random() < 0.3:
                    v[i] = r.choice([0.0, -0.0, 1.0, -1.0, 0.5, 2.0, float(int(v[i]))])
        if special and n and r.random() < 0.3:
            for i in range(n):
                if r.random() < 0.15:
                    v[i] = r.choice([np.inf, -np.inf, np.nan])
        return v

    def shape(self, max_ndim=3, max_dim=6, long=True):
        r = self.r
        if long and r.random() < 0.15:
            # Past the chunk size of the element-wise loops.
            return (r.randint(60, 200),)
        nd = r.randint(1, max_ndim)
        if max_ndim == 3 and r.random() < 0.1:
            # Four dimensions, the most an array has.
            return tuple(r.randint(1, 4) for _ in range(4))
        return tuple(r.randint(1, max_dim) for _ in range(nd))

    def array(self, name, dtype, shape, layout=None, **kw):
        """An array of the shape as a view of the given layout; returns the
        setup entry (name, board text, host value)."""
        r = self.r
        if layout is None:
            layout = r.choice(["c", "c", "step", "T", "rev", "off"])
        nd = len(shape)
        if layout == "step" and nd:
            base = list(shape)
            base[-1] *= 2
            view = "[..., ::2]"
        elif layout == "T" and nd >= 2:
            base = list(reversed(shape))
            view = ".T"
        elif layout == "rev" and nd:
            base = list(shape)
            view = "[::-1]"
        elif layout == "off" and nd:
            base = list(shape)
            base[0] += 2
            view = "[1:-1]"
        else:
            base = list(shape)
            view = ""
        n = int(np.prod(base)) if base else 1
        data = self.values(dtype, n, **kw).reshape(base) if base else self.values(dtype, 1, **kw).reshape(())
        raw = binascii.hexlify(data.tobytes()).decode()
        board = "mk('%s', '%s', %s)%s" % (raw, dtype, tuple(base), view)
        host = eval("data" + view, {"data": data.copy()})
        return (name, board, host)

    def scalar(self, kind=None):
        r = self.r
        kind = kind or r.choice(["int", "int", "float", "bool", "bigint"])
        if kind == "int":
            return str(r.choice([0, 1, 2, 3, 5, 7, -1, -3, 100, 255, 300, -200, 1000]))
        if kind == "bigint":
            return str(r.choice([65535, 70000, -40000, 40000, 2 ** 20]))
        if kind == "bool":
            return r.choice(["True", "False"])
        return repr(r.randint(-160, 160) / 16)

    def broadcast_shapes(self):
        r = self.r
        res = self.shape()
        shapes = []
        for _ in range(2):
            s = list(res)
            if r.random() < 0.4:
                s = s[r.randint(0, len(s)):]
            for i in range(len(s)):
                if r.random() < 0.25:
                    s[i] = 1
            shapes.append(tuple(s))
        if r.random() < 0.05:
            # Shapes that do not broadcast.
            shapes = [res, res[:-1] + (res[-1] + 1,)]
        return shapes

    def axis(self, ndim, allow_none=True, bad=0.03):
        r = self.r
        if allow_none and r.random() < 0.3:
            return "None"
        if r.random() < bad:
            return str(ndim + r.randint(0, 2))
        return str(r.randint(-ndim, ndim - 1))

    # ---- case families ------------------------------------------------------------------------

    def binop(self):
        r = self.r
        op = r.choice(["+", "-", "*", "/", "//", "%", "**", "&", "|", "^", "<<", ">>",
                       "<", ">", "==", "<=", ">=", "!="])
        da, db = r.choice(DTYPES), r.choice(DTYPES)
        sa, sb = self.broadcast_shapes()
        kw_a, kw_b = {}, {}
        if op == "**":
            # Small exponents: numpy's 64-bit integer powers wrap where 32-bit ones do not.
            kw_b = {"lo": 0, "hi": 5} if db in INTS else {"lo": -3.0, "hi": 3.0}
            kw_a = {"lo": -4, "hi": 4} if da in INTS else {"lo": 0.0, "hi": 4.0}
        if op in ("<<", ">>"):
            kw_b = {"lo": -2, "hi": 20}
        a = self.array("A", da, sa, special=op not in ("**",), **kw_a) if da == "float32" else self.array("A", da, sa, **kw_a)
        form = r.random()
        tol = EXACT if op not in ("/", "**", "//", "%") else CLOSE
        if op in ("/", "**", "//", "%"):
            tol = CLOSE
        if form < 0.25:
            s = self.scalar("int" if op in ("<<", ">>", "**") else None)
            if op == "**":
                s = str(r.randint(0, 6))
            if s.lstrip("-").isdigit() and abs(int(s)) > 40000 and op not in (
                    "+", "-", "*", "<", ">", "==", "<=", ">=", "!="):
                s = "3"
            if op == "**" and s.startswith("-"):
                s = s[1:]
            return Case("array %s %s scalar" % (da, op), [a], "A %s %s" % (op, s), wide_host("A", op, s), tol=tol)
        if form < 0.4:
            # A number on the left of a 0-d array is Python's business (the
            # array converts to a number there).
            if a[2].ndim == 0:
                a = self.array("A", da, (1,) + tuple(sa), **kw_a)
            s = self.scalar()
            if s.lstrip("-").isdigit() and abs(int(s)) > 40000 and op not in (
                    "+", "-", "*", "<", ">", "==", "<=", ">=", "!="):
                s = "3"
            if op in ("<<", ">>", "**"):
                s = str(r.randint(0, 4))
            return Case("scalar %s array %s" % (op, da), [a], "%s %s A" % (s, op), wide_host(s, op, "A"), tol=tol)
        b = self.array("B", db, sb, **kw_b)
        if form < 0.6 and op not in ("<", ">", "==", "<=", ">=", "!="):
            # In place: the result must fit the left operand's type.
            return Case("%s %s= %s" % (da, op, db), [a, b], "A", stmts="A %s= B" % op, tol=tol)
        return Case("%s %s %s" % (da, op, db), [a, b], "A %s B" % op, tol=tol)

    def unary(self):
        r = self.r
        op = r.choice(["-", "abs", "~", "+"])
        dt = r.choice(DTYPES)
        a = self.array("A", dt, self.shape(), special=True)
        expr = "abs(A)" if op == "abs" else "%s A" % op
        return Case("%s %s" % (op, dt), [a], expr)

    UFUNCS = [
        ("sin", -20, 20), ("cos", -20, 20), ("tan", -1.5, 1.5), ("arcsin", -1, 1), ("arccos", -1, 1),
        ("arctan", -50, 50), ("sinh", -5, 5), ("cosh", -5, 5), ("tanh", -5, 5), ("exp", -20, 20),
        ("expm1", -3, 3), ("log", 0.001, 100), ("log2", 0.001, 100), ("log10", 0.001, 100),
        ("sqrt", 0, 100), ("floor", -10, 10), ("ceil", -10, 10), ("degrees", -10, 10),
        ("radians", -500, 500), ("arcsinh", -10, 10), ("arccosh", 1, 10), ("arctanh", -0.99, 0.99),
        ("log1p", -0.9, 10), ("exp2", -10, 10), ("trunc", -10, 10), ("rint", -10, 10), ("cbrt", -50, 50),
        ("square", -100, 100), ("isnan", -1, 1), ("isinf", -1, 1), ("isfinite", -1, 1),
    ]

    def ufunc(self):
        r = self.r
        name, lo, hi = r.choice(self.UFUNCS)
        dt = r.choice(["float32", "float32", "float32", "int16", "uint8", "int8"])
        kw = {"lo": lo, "hi": hi} if dt == "float32" else {"lo": int(math.ceil(lo)), "hi": int(math.floor(hi))}
        if kw["lo"] > kw["hi"]:
            dt, kw = "float32", {"lo": lo, "hi": hi}
        a = self.array("A", dt, self.shape(), special=name.startswith("is"), **kw)
        if r.random() < 0.15:
            v = repr(r.randint(int(lo * 16), int(hi * 16)) / 16)
            return Case("%s(number)" % name, [], "np.%s(%s)" % (name, v),
                        "np.%s(np.float32(%s))" % (name, v), tol=UFUNC)
        return Case("%s %s" % (name, dt), [a], "np.%s(A)" % name, "np.%s(A.astype(np.float32))" % name, tol=UFUNC)

    def binary_ufunc(self):
        r = self.r
        name = r.choice(["arctan2", "hypot", "maximum", "minimum"])
        sa, sb = self.broadcast_shapes()
        da = r.choice(DTYPES) if name in ("maximum", "minimum") else r.choice(["float32", "int16"])
        db = r.choice(DTYPES) if name in ("maximum", "minimum") else "float32"
        a = self.array("A", da, sa, special=True)
        b = self.array("B", db, sb, special=True)
        if name in ("maximum", "minimum"):
            return Case("%s %s %s" % (name, da, db), [a, b], "np.%s(A, B)" % name)
        return Case("%s" % name, [a, b], "np.%s(A, B)" % name,
                    "np.%s(A.astype(np.float32), B.astype(np.float32))" % name, tol=UFUNC)

    def around(self):
        r = self.r
        dt = r.choice(["float32", "float32", "int16"])
        a = self.array("A", dt, self.shape(), lo=-1000, hi=1000)
        d = r.randint(-2, 3) if dt == "float32" else r.randint(-2, 1)
        return Case("around %s %d" % (dt, d), [a], "np.around(A, decimals=%d)" % d, tol=CLOSE)

    def reduction(self):
        r = self.r
        name = r.choice(["sum", "mean", "std", "min", "max", "argmin", "argmax", "cumsum", "median", "prod",
                         "all", "any"])
        dt = r.choice(DTYPES)
        shape = self.shape(long=True)
        kw = {}
        if name == "prod":
            kw = {"lo": 0.5, "hi": 1.5} if dt == "float32" else {"lo": -3, "hi": 3}
        a = self.array("A", dt, shape, special=(name in ("min", "max", "argmin", "argmax", "median")
                                                and r.random() < 0.3), **kw)
        if r.random() < 0.05:
            a = self.array("A", dt, (0,), layout="c")
        ax = self.axis(len(a[2].shape))
        args = "A" if ax == "None" else "A, axis=%s" % ax
        if name in ("sum", "mean", "min", "max", "all", "any", "prod", "std") and r.random() < 0.2:
            args += ", keepdims=True"
        tol = EXACT
        if name in ("sum", "mean", "std", "cumsum", "median", "prod"):
            tol = SUM
        host = None
        if name == "median" and dt in INTS + ["bool"]:
            host = "np.median(A.astype(np.float32), %s)" % args[3:] if ax != "None" else "np.median(A.astype(np.float32))"
            if ax != "None":
                host = "np.median(A.astype(np.float32), axis=%s)" % ax
        if name == "std" and dt != "float32":
            host = "np.std(%s)" % args.replace("A", "A.astype(np.float32)", 1)
        if name == "cumsum" and dt == "float32":
            tol = CLOSE
        method = r.random() < 0.3 and name not in ("median",)
        board = ("A.%s(%s)" % (name, args[3:]) if method else "np.%s(%s)" % (name, args))
        return Case("%s %s axis=%s" % (name, dt, ax), [a], board, host or "np.%s(%s)" % (name, args), tol=tol,
                    idx=name in ("argmin", "argmax"))

    def sorting(self):
        r = self.r
        name = r.choice(["sort", "argsort", "sort_method"])
        dt = r.choice(DTYPES)
        a = self.array("A", dt, self.shape(), special=True)
        ax = self.axis(len(a[2].shape), allow_none=name != "sort_method")
        if name == "sort_method":
            return Case("a.sort %s" % dt, [a], "A", stmts="A.sort(axis=%s)" % ax)
        if name == "sort":
            return Case("sort %s" % dt, [a], "np.sort(A, axis=%s)" % ax)
        return Case("argsort %s" % dt, [a], "np.argsort(A, axis=%s)" % ax,
                    "np.argsort(A, axis=%s, kind='stable')" % ax, idx=True)

    def manip(self):
        r = self.r
        name = r.choice(["diff", "roll", "flip", "clip", "where", "where1", "nonzero", "concatenate",
                         "reshape", "transpose", "flatten", "astype", "T", "tolist"])
        dt = r.choice(DTYPES)
        a = self.array("A", dt, self.shape(), special=name in ("clip", "where"))
        nd = len(a[2].shape)
        if name == "diff":
            n = r.randint(0, 3)
            return Case("diff %s" % dt, [a], "np.diff(A, n=%d, axis=%s)" % (n, self.axis(nd, False)))
        if name == "roll":
            return Case("roll %s" % dt, [a], "np.roll(A, %d, axis=%s)" % (r.randint(-9, 9), self.axis(nd)))
        if name == "flip":
            return Case("flip %s" % dt, [a], "np.flip(A, axis=%s)" % self.axis(nd))
        if name == "clip":
            lo, hi = self.scalar("int"), self.scalar(r.choice(["int", "float"]))
            return Case("clip %s" % dt, [a], "np.clip(A, %s, %s)" % (lo, hi))
        if name == "where":
            c = self.array("C", "bool", a[2].shape)
            db = r.choice(DTYPES)
            b = self.array("B", db, a[2].shape[r.randint(0, nd - 1):])
            y = self.scalar() if r.random() < 0.3 else "B"
            return Case("where %s %s" % (dt, db), [a, b, c], "np.where(C, A, %s)" % y)
        if name == "where1":
            return Case("where(c) %s" % dt, [a], "np.where(A)", idx=True)
        if name == "nonzero":
            return Case("nonzero %s" % dt, [a], "np.nonzero(A)", idx=True)
        if name == "concatenate":
            db = r.choice(DTYPES)
            shape = list(a[2].shape)
            ax = r.randint(0, nd - 1)
            shape[ax] = r.randint(1, 4)
            if r.random() < 0.05:
                shape[(ax + 1) % nd] += 1
            b = self.array("B", db, tuple(shape))
            form = r.random()
            if form < 0.2:
                return Case("concatenate None", [a, b], "np.concatenate((A, B), axis=None)")
            if form < 0.4:
                return Case("concatenate %s %s x3" % (dt, db), [a, b], "np.concatenate([B, A, B], axis=%d)" % ax)
            return Case("concatenate %s %s" % (dt, db), [a, b], "np.concatenate((A, B), axis=%d)" % ax)
        if name == "reshape":
            n = a[2].size
            divs = [d for d in range(1, n + 1) if n % d == 0]
            d = r.choice(divs)
            shp = r.choice(["(%d, -1)" % d, "(-1, %d)" % d, "(%d, %d)" % (d, n // d), "(%d,)" % n,
                            "(%d, 1, %d)" % (d, n // d), "(%d, 3)" % (n + 1)])
            return Case("reshape %s" % dt, [a], "A.reshape(%s)" % shp)
        if name == "transpose":
            perm = list(range(nd))
            r.shuffle(perm)
            return Case("transpose", [a], "A.transpose(%s)" % ", ".join(map(str, perm)))
        if name == "flatten":
            return Case("flatten", [a], r.choice(["A.flatten()", "A.ravel()", "A.T.copy()", "A.copy()"]))
        if name == "astype":
            return Case("astype %s" % dt, [a], "A.astype('%s')" % r.choice(DTYPES))
        if name == "tolist":
            return Case("tolist %s" % dt, [a], "A.tolist()")
        return Case("T", [a], "A.T")

    def creation(self):
        r = self.r
        name = r.choice(["array", "zeros", "ones", "full", "arange", "linspace", "logspace", "eye", "diag",
                         "frombuffer", "like"])
        dt = r.choice(DTYPES + ["None"])
        dtarg = "" if dt == "None" else ", dtype='%s'" % dt
        if name == "array":
            shape = self.shape(long=False)
            kind = r.choice(["int", "float", "bool"])
            vals = [self.scalar(kind) for _ in range(int(np.prod(shape)))]
            text = nested(vals, shape)
            if dt in INTS or dt == "bool":
                # Integers and bools only (numpy refuses out-of-range ints).
                vals = [str(r.randint(*INT_RANGE.get(dt, (0, 1)))) for _ in vals]
                text = nested(vals, shape)
            return Case("array %s" % dt, [], "np.array(%s%s)" % (text, dtarg))
        if name in ("zeros", "ones"):
            shape = self.shape(long=False)
            if r.random() < 0.2:
                # empty's values are whatever memory held: only its layout.
                return Case("empty", [], "(lambda e: (e.shape, e.dtype.name))(np.empty(%s%s))" % (shape, dtarg),
                            lambda: (shape, expected_dtype(np.empty(shape, dtype=None if dt == "None" else dt).dtype,
                                                           False)))
            return Case(name, [], "np.%s(%s%s)" % (name, shape, dtarg))
        if name == "full":
            return Case("full", [], "np.full(%s, %s%s)" % (self.shape(long=False), self.scalar(), dtarg))
        if name == "arange":
            if r.random() < 0.5:
                a, b = r.randint(-20, 20), r.randint(-20, 40)
                s = r.choice([1, 2, 3, -1, -2])
                return Case("arange int", [], "np.arange(%d, %d, %d%s)" % (a, b, s, dtarg if dt != "bool" else ""))
            a, b = r.randint(-80, 80) / 8, r.randint(-80, 160) / 8
            s = r.choice([0.25, 0.5, 1.5, -0.5])
            return Case("arange float", [], "np.arange(%r, %r, %r)" % (a, b, s))
        if name in ("linspace", "logspace"):
            a, b = r.randint(-40, 40) / 8, r.randint(-40, 40) / 8
            n = r.randint(0, 20)
            ep = r.choice(["True", "False"])
            return Case(name, [], "np.%s(%r, %r, %d, endpoint=%s)" % (name, a, b, n, ep), tol=CLOSE)
        if name == "eye":
            n, m, k = r.randint(0, 5), r.randint(1, 5), r.randint(-3, 3)
            return Case("eye", [], "np.eye(%d, %d, k=%d%s)" % (n, m, k, dtarg))
        if name == "diag":
            d = r.choice(DTYPES)
            a = self.array("A", d, r.choice([(r.randint(1, 6),), (r.randint(1, 5), r.randint(1, 5))]))
            return Case("diag %s" % d, [a], "np.diag(A, k=%d)" % r.randint(-2, 2))
        if name == "frombuffer":
            d = r.choice(DTYPES)
            isz = np.dtype(d).itemsize
            n = r.randint(0, 12)
            off = r.randint(0, 2) * isz
            raw = bytes(r.getrandbits(8) for _ in range(n * isz + off))
            if d == "bool":
                raw = bytes(b & 1 for b in raw)
            if d == "float32":
                raw = np.array(self.values("float32", n + off // 4), dtype=np.float32).tobytes()[:n * isz + off]
            count = r.choice([-1, n])
            return Case("frombuffer %s" % d, [],
                        "np.frombuffer(%r, dtype='%s', count=%d, offset=%d)" % (raw, d, count, off))
        d = r.choice(DTYPES)
        a = self.array("A", d, self.shape(long=False))
        fn = r.choice(["zeros_like", "ones_like"])
        return Case(fn, [a], "np.%s(A)" % fn)

    def indexing(self):
        r = self.r
        dt = r.choice(DTYPES)
        shape = self.shape(long=False, max_dim=6)
        a = self.array("A", dt, shape)
        idx = self.index(shape)
        kind = r.random()
        if kind < 0.5:
            if self.safe_index(a[2], idx) and np.ndim(eval("A[%s]" % idx, {"A": a[2].copy(), "np": np})) > 4:
                idx = "..."
            return Case("A[%s] %s" % (idx, dt), [a], "A[%s]" % idx)
        # Assignment of a number, of an array broadcast to the selection, or
        # of a view of A itself (overlapping memory).
        host_sel = eval("A[%s]" % idx, {"A": a[2].copy(), "np": np}) if self.safe_index(a[2], idx) else None
        if host_sel is not None and np.ndim(host_sel) > 4:
            # Arrays have at most four dimensions here.
            idx = "0"
            host_sel = eval("A[0]", {"A": a[2].copy()})
        if host_sel is None or np.ndim(host_sel) == 0:
            val = self.scalar("int")
            return Case("A[%s] = n" % idx, [a], "A", stmts="A[%s] = %s" % (idx, val))
        sel_shape = np.shape(host_sel)
        choice = r.random()
        if choice < 0.4:
            vshape = sel_shape[r.randint(0, len(sel_shape)):]
            vshape = tuple(1 if r.random() < 0.2 else s for s in vshape)
            b = self.array("B", r.choice(DTYPES), vshape, layout="c")
            return Case("A[%s] = B" % idx, [a, b], "A", stmts="A[%s] = B" % idx)
        if choice < 0.7 and len(shape) >= 1 and shape[0] >= 2:
            return Case("A[1:] = A[:-1]", [a], "A", stmts="A[1:] = A[:-1]")
        op = r.choice(["+", "-", "*"]) if dt != "bool" else r.choice(["|", "&"])
        if r.random() < 0.5 and shape[0] >= 2:
            return Case("A[1:] %s= A[:-1]" % op, [a], "A", stmts="A[1:] %s= A[:-1]" % op)
        return Case("A[::-1] %s= A" % op, [a], "A", stmts="A[::-1] %s= A" % op)

    def safe_index(self, arr, idx):
        try:
            eval("A[%s]" % idx, {"A": arr.copy(), "np": np})
            return True
        except Exception:
            return False

    def index(self, shape):
        r = self.r
        nd = len(shape)
        form = r.random()
        if form < 0.15:
            # One integer array or list along the first axis.
            n = r.randint(0, 5)
            return "[%s]" % ", ".join(str(r.randint(-shape[0], shape[0] - 1)) for _ in range(n))
        if form < 0.3:
            mask = [r.random() < 0.5 for _ in range(shape[0])]
            return "np.array(%r)" % mask
        if form < 0.35:
            return "A > 0" if r.random() < 0.5 else "A == A"
        if form < 0.45 and nd >= 2:
            lst = [str(r.randint(0, shape[1] - 1)) for _ in range(r.randint(1, 3))]
            return ":, [%s]" % ", ".join(lst)
        if form < 0.5 and nd >= 2:
            k = r.randint(1, 3)
            rows = [str(r.randint(0, shape[0] - 1)) for _ in range(k)]
            cols = [str(r.randint(0, shape[1] - 1)) for _ in range(k)]
            return "[%s], [%s]" % (", ".join(rows), ", ".join(cols))
        items = []
        for d in range(nd if r.random() < 0.8 else nd + 1):
            n = shape[d] if d < nd else 3
            c = r.random()
            if c < 0.3:
                items.append(str(r.randint(-n, n - 1) if r.random() < 0.95 else n))
            elif c < 0.85:
                a = r.choice(["", str(r.randint(-n, n))])
                b = r.choice(["", str(r.randint(-n, n))])
                s = r.choice(["", "", "2", "-1", "-2", "3"])
                items.append("%s:%s%s" % (a, b, (":" + s) if s else ""))
            elif c < 0.93:
                items.append("None")
            else:
                items.append("...")
        if items.count("...") > 1:
            items = [i for i in items if i != "..."]
        return ", ".join(items) if items else "..."

    def dot(self):
        r = self.r
        n, k, m = r.randint(1, 6), r.randint(1, 8), r.randint(1, 6)
        form = r.choice(["vv", "mv", "vm", "mm", "mm", "bad"])
        sa = {"vv": (k,), "mv": (n, k), "vm": (k,), "mm": (n, k), "bad": (n, k)}[form]
        sb = {"vv": (k,), "mv": (k,), "vm": (k, m), "mm": (k, m), "bad": (k + 1, m)}[form]
        da, db = r.choice(DTYPES[1:]), r.choice(DTYPES[1:])
        if np.result_type(da, db) in (np.int32,):
            da = db = "float32"
        kw = {"lo": -20, "hi": 20} if (da != "float32" or db != "float32") else {}
        a = self.array("A", da, sa, **kw)
        b = self.array("B", db, sb, **kw)
        tol = EXACT if da != "float32" and db != "float32" else SUM
        return Case("dot %s %s %s" % (form, da, db), [a, b], r.choice(["np.dot(A, B)", "A @ B", "A.dot(B)"]),
                    "np.dot(A, B)", tol=tol)

    def convolve(self):
        r = self.r
        da, db = r.choice(["float32", "int16", "uint8"]), r.choice(["float32", "int8", "uint8"])
        if np.result_type(da, db) == np.int32:
            db = "float32"
        kw = {"lo": -20, "hi": 20}
        a = self.array("A", da, (r.randint(1, 20),), **kw)
        b = self.array("B", db, (r.randint(1, 8),), **kw)
        mode = r.choice(["full", "same", "valid"])
        tol = EXACT if "float32" not in (da, db) else SUM
        return Case("convolve %s" % mode, [a, b], "np.convolve(A, B, mode='%s')" % mode, tol=tol)

    def interp(self):
        r = self.r
        n = r.randint(1, 10)
        xp = np.sort(np.array(r.sample(range(-100, 100), n), dtype=np.float32) / 8)
        fp = self.values("float32", n)
        x = self.array("X", "float32", (r.randint(1, 15),), lo=-15, hi=15, special=True)
        setup = [x, ("XP", "np.array(%s)" % list(map(float, xp)), xp), ("FP", "np.array(%s)" % list(map(float, fp)), fp)]
        extra = r.choice(["", ", left=-1.0", ", right=2.5", ", left=0.0, right=0.0"])
        # Absolute error against the values interpolated between, which a
        # result near zero does not show.
        return Case("interp", setup, "np.interp(X, XP, FP%s)" % extra, tol=(2e-5, 1e-3))

    def poly(self):
        r = self.r
        name = r.choice(["polyval", "polyfit", "trapz"])
        if name == "polyval":
            p = self.array("P", r.choice(["float32", "int8"]), (r.randint(1, 5),), lo=-3, hi=3)
            x = self.array("X", "float32", self.shape(long=False), lo=-2, hi=2)
            if r.random() < 0.3:
                return Case("polyval number", [p], "np.polyval(P, 1.5)", tol=CLOSE)
            return Case("polyval", [p, x], "np.polyval(P, X)", tol=CLOSE)
        if name == "polyfit":
            deg = r.randint(0, 3)
            m = r.randint(deg + 1, 20)
            x = np.linspace(0, r.randint(1, 5), m).astype(np.float32)
            coef = [r.uniform(-2, 2) for _ in range(deg + 1)]
            y = (np.polyval(coef, x) + np.array([r.uniform(-0.1, 0.1) for _ in range(m)])).astype(np.float32)
            setup = [("X", "np.array(%s)" % list(map(float, x)), x), ("Y", "np.array(%s)" % list(map(float, y)), y)]
            return Case("polyfit deg %d" % deg, setup, "np.polyval(np.polyfit(X, Y, %d), X)" % deg, tol=LINALG)
        y = self.array("Y", r.choice(["float32", "int16"]), self.shape(long=False), lo=-50, hi=50)
        nd = len(y[2].shape)
        ax = r.randint(-nd, nd - 1)
        if r.random() < 0.5:
            xs = np.cumsum(np.array([r.randint(1, 8) / 4 for _ in range(y[2].shape[ax])], dtype=np.float32))
            setup = [y, ("X", "np.array(%s)" % list(map(float, xs)), xs)]
            return Case("trapz x", setup, "np.trapz(Y, X, axis=%d)" % ax, "np.trapz(Y.astype(np.float32), X, axis=%d)" % ax,
                        tol=SUM)
        return Case("trapz dx", [y], "np.trapz(Y, dx=0.5, axis=%d)" % ax,
                    "np.trapz(Y.astype(np.float32), dx=0.5, axis=%d)" % ax, tol=SUM)

    def matrix(self, name, n, kind):
        r = self.r
        m = np.array([[r.uniform(-1, 1) for _ in range(n)] for _ in range(n)], dtype=np.float32)
        if kind == "spd":
            m = (m @ m.T + n * np.eye(n, dtype=np.float32)).astype(np.float32)
        elif kind == "sym":
            m = ((m + m.T) * 2).astype(np.float32)
        elif kind == "dd":
            m = (m + n * np.eye(n, dtype=np.float32) * r.choice([1, -1])).astype(np.float32)
        raw = binascii.hexlify(m.tobytes()).decode()
        return (name, "mk('%s', 'float32', (%d, %d))" % (raw, n, n), m)

    def linalg(self):
        r = self.r
        name = r.choice(["inv", "det", "eig", "cholesky", "qr", "norm", "norm", "singular", "solve_triangular",
                         "cho_solve"])
        n = r.randint(1, 6)
        if name == "inv":
            return Case("inv %d" % n, [self.matrix("M", n, "dd")], "np.linalg.inv(M)", tol=LINALG)
        if name == "det":
            return Case("det %d" % n, [self.matrix("M", n, r.choice(["dd", "any"]))], "np.linalg.det(M)", tol=LINALG)
        if name == "eig":
            return Case("eig %d" % n, [self.matrix("M", n, "sym")],
                        "(lambda wv: (wv[0], abs(wv[1])))(np.linalg.eig(M))",
                        "(lambda wv: (wv[0], abs(wv[1])))(np.linalg.eigh(M))", tol=LINALG)
        if name == "cholesky":
            kind = "spd" if r.random() < 0.9 else "sym"
            return Case("cholesky %d" % n, [self.matrix("M", n, kind)], "np.linalg.cholesky(M)", tol=LINALG)
        if name == "qr":
            m, k = r.randint(1, 6), r.randint(1, 6)
            a = self.array("A", "float32", (m, k), lo=-2, hi=2)
            mode = r.choice(["reduced", "complete", "r"])
            if mode == "r":
                return Case("qr r", [a], "abs(np.linalg.qr(A, mode='r'))", tol=LINALG)
            return Case("qr %s" % mode, [a], "(lambda qr: (abs(qr[0]), abs(qr[1])))(np.linalg.qr(A, mode='%s'))" % mode,
                        tol=LINALG)
        if name == "norm":
            if r.random() < 0.5:
                a = self.array("A", r.choice(["float32", "int16"]), (r.randint(1, 20),), lo=-10, hi=10)
                o = r.choice(["None", "1", "2", "np.inf", "-np.inf", "0", "3"])
                return Case("norm vector ord=%s" % o, [a], "np.linalg.norm(A, ord=%s)" % o, tol=SUM)
            a = self.array("A", "float32", (r.randint(1, 5), r.randint(1, 5)), lo=-10, hi=10)
            form = r.choice(["", "ord='fro'", "ord=1", "ord=-1", "ord=np.inf", "ord=-np.inf", "ord=2", "ord='nuc'",
                             "axis=0", "axis=1", "ord=1, axis=0"])
            return Case("norm matrix %s" % form, [a], "np.linalg.norm(A%s)" % (", " + form if form else ""),
                        tol=LINALG)
        if name == "singular":
            v = self.values("float32", n)
            m = np.outer(v, v).astype(np.float32) if n > 1 else np.zeros((1, 1), dtype=np.float32)
            if n > 1:
                m[0] = 0
            raw = binascii.hexlify(m.tobytes()).decode()
            return Case("inv singular", [("M", "mk('%s', 'float32', (%d, %d))" % (raw, n, n), m)], "np.linalg.inv(M)")
        b = self.array("B", "float32", r.choice([(n,), (n, r.randint(1, 3))]), layout="c")
        if name == "solve_triangular":
            lower = r.random() < 0.5
            t = self.matrix("M", n, "dd")
            return Case("solve_triangular", [t, b],
                        "spy.linalg.solve_triangular(M, B, lower=%s)" % lower,
                        lambda M, B, lower=lower: np.linalg.solve((np.tril if lower else np.triu)(M.astype(np.float64)),
                                                                  B.astype(np.float64)).astype(np.float32),
                        tol=LINALG)
        s = self.matrix("M", n, "spd")
        return Case("cho_solve", [s, b], "spy.linalg.cho_solve((np.linalg.cholesky(M), True), B)",
                    lambda M, B: np.linalg.solve(M.astype(np.float64), B.astype(np.float64)).astype(np.float32),
                    tol=LINALG)

    def alias(self):
        """Operations whose operands are views of one array: in-place
        operators and assignments whose right side overlaps the left one
        (numpy reads the right side as it was), broadcast from a row or a
        column of the same array, and plain operators between views."""
        r = self.r
        dt = r.choice(DTYPES)
        shape = self.shape(max_ndim=3, max_dim=5, long=False)
        if r.random() < 0.3:
            n = r.randint(1, 5)
            shape = (n, n) if r.random() < 0.7 else (n, n, r.randint(1, 3))
        a = self.array("A", dt, shape)
        nd = len(shape)
        views = ["A[::-1]", "A[..., ::-1]", "A[-1:]", "A[..., :1]", "A.copy()"]
        if nd >= 2:
            # (An element of a 1-d array is a Python number here.)
            views += ["A[0]", "A[..., -1]"]
        if nd >= 2 and shape[0] == shape[1]:
            views += ["A.T" if nd == 2 else "A.transpose(1, 0, 2)", "A[::-1].T" if nd == 2 else "A[:, ::-1]"]
        if nd >= 2:
            views += ["A[:, :1]", "A[:1, ::-1]", "A[::-1, ::-1]"]
        v = r.choice(views)
        ops = ["|", "&", "^"] if dt == "bool" else ["+", "-", "*"] + (["/", "**"] if dt == "float32" else ["&", "|"])
        op = r.choice(ops)
        form = r.random()
        if form < 0.45:
            return Case("alias A %s= %s" % (op, v), [a], "A", stmts="A %s= %s" % (op, v), tol=CLOSE)
        if form < 0.7:
            sel = r.choice(["A", "A[...]", "A[::-1]", "A[1:]", "A[..., 1:]", "A[:1]"])
            rhs = r.choice([v, "%s %s A[-1:]" % (v, op), "-%s" % v if dt != "bool" else "~%s" % v])
            return Case("alias %s = ..." % sel, [a], "A", stmts="%s = %s" % (sel, rhs), tol=CLOSE)
        if form < 0.85:
            return Case("alias A %s %s" % (op, v), [a], "A %s %s" % (op, v), tol=CLOSE)
        fn = r.choice(["np.maximum(A, %s)", "np.minimum(%s, A)", "np.where(A > %s, A, %s)", "np.dot(A, A.T)"
                       if nd == 2 else "np.maximum(A, %s)", "np.clip(A, %s, A)"])
        return Case("alias %s" % fn.split("(")[0], [a], fn.replace("%s", v), tol=CLOSE)

    def extras(self):
        """numpy's other names for the listed functions and the keyword
        forms of their arguments."""
        r = self.r
        dt = r.choice(DTYPES)
        a = self.array("A", dt, self.shape(long=False), lo=-100, hi=100)
        nd = len(a[2].shape)
        dtarg = r.choice(["", ", dtype='%s'" % r.choice(DTYPES)])
        name = r.choice(["amax", "amin", "absolute", "round", "full_like", "zeros_like", "ones_like", "empty_like",
                         "asarray", "squeeze", "fill", "item", "keywords"])
        if name in ("amax", "amin"):
            return Case(name, [a], "np.%s(A, axis=%s)" % (name, self.axis(nd)))
        if name == "absolute":
            return Case(name, [a], "np.absolute(A)")
        if name == "round":
            # numpy rounds bools to float16 or refuses; here they stay bools.
            a = self.array("A", r.choice(DTYPES[1:]), a[2].shape, lo=-100, hi=100)
            d = r.randint(0, 2)
            return Case(name, [a], r.choice(["np.round(A, %d)", "A.round(decimals=%d)", "np.around(A, %d)"]) % d,
                        "np.round(A, %d)" % d, tol=CLOSE)
        if name == "full_like":
            return Case(name, [a], "np.full_like(A, %s%s)" % (r.choice(["fill_value=", ""]) + self.scalar("int"), dtarg))
        if name in ("zeros_like", "ones_like"):
            return Case(name, [a], "np.%s(A%s)" % (name, dtarg))
        if name == "empty_like":
            return Case(name, [a], "(lambda e: (e.shape, e.dtype.name))(np.empty_like(A%s))" % dtarg,
                        lambda A, dtarg=dtarg: eval("(lambda e: (e.shape, e.dtype.name))(np.empty_like(A%s))" % dtarg,
                                                    {"np": np, "A": A}))
        if name == "asarray":
            return Case(name, [a], "np.asarray(A%s)" % dtarg)
        if name == "squeeze":
            s = (1,) + a[2].shape[:2] + (1,)
            b = self.array("B", dt, s)
            return Case(name, [b], "B.squeeze(%s)" % r.choice(["", "axis=0", "-1", "axis=1"]))
        if name == "fill":
            return Case(name, [a], "A", stmts="A.fill(%s)" % self.scalar("int"))
        if name == "item":
            return Case(name, [a], "A.item(%d)" % r.randint(-a[2].size, a[2].size))
        call = r.choice(["np.roll(A, shift=2, axis=-1)", "np.linspace(start=0, stop=5, num=4)",
                         "np.full(shape=(2, 3), fill_value=4)", "np.convolve(A.flatten(), v=np.ones(2))",
                         "np.arange(start=1, stop=7, step=2)", "np.clip(A, 0, 5)", "np.where(A > 0, A, 0)"])
        return Case("keywords", [a], call, tol=CLOSE)

    def fft(self):
        r = self.r
        n = 2 ** r.randint(0, 9)
        name = r.choice(["fft", "ifft", "fft2", "spectrogram"])
        a = self.array("A", r.choice(["float32", "float32", "int16"]), (n,), lo=-100, hi=100)
        b = self.array("B", "float32", (n,), lo=-100, hi=100)
        if r.random() < 0.05:
            a = self.array("A", "float32", (n + 3,))
        def split(c):
            # The transform here is radix 2: other lengths are refused.
            if len(c) & (len(c) - 1):
                raise ValueError("length")
            return (c.real.astype(np.float32), c.imag.astype(np.float32))
        tol = (3e-5, 3e-5)
        if name == "fft":
            return Case("fft %d" % n, [a], "np.fft.fft(A)", lambda A: split(np.fft.fft(A.astype(np.float64))), tol=tol)
        def join(A, B):
            if A.shape != B.shape:
                raise ValueError("lengths")
            return A.astype(np.float64) + 1j * B
        if name == "ifft":
            return Case("ifft %d" % n, [a, b], "np.fft.ifft(A, B)", lambda A, B: split(np.fft.ifft(join(A, B))), tol=tol)
        if name == "fft2":
            return Case("fft re im %d" % n, [a, b], "np.fft.fft(A, B)", lambda A, B: split(np.fft.fft(join(A, B))),
                        tol=tol)
        return Case("spectrogram %d" % n, [a], "utils.spectrogram(A)",
                    lambda A: np.abs(split(np.fft.fft(A.astype(np.float64)))[0] * 0 + np.fft.fft(A.astype(np.float64))).astype(np.float32), tol=tol)

    def scipy(self):
        r = self.r
        name = r.choice(["bisect", "newton", "newton_prime", "fmin", "sosfilt", "sosfilt_zi", "erf", "erfc",
                         "gamma", "gammaln"])
        if name in ("erf", "erfc", "gamma", "gammaln"):
            lo, hi = {"erf": (-4, 4), "erfc": (-4, 10), "gamma": (-4.5, 30), "gammaln": (-4.5, 100)}[name]
            a = self.array("A", "float32", self.shape(long=False), lo=lo, hi=hi)
            fn = {"erf": math.erf, "erfc": math.erfc, "gamma": math.gamma, "gammaln": math.lgamma}[name]

            def ref(A, fn=fn, name=name):
                out = []
                for v in A.astype(np.float64).ravel():
                    try:
                        out.append(fn(v))
                    except (ValueError, OverflowError):
                        # Poles: gamma is +-inf at zero and NaN at the negative
                        # integers (C's tgamma); its logarithm is inf.
                        if name == "gamma" and v != 0 and v == math.floor(v):
                            out.append(math.nan)
                        elif name == "gamma":
                            out.append(math.copysign(math.inf, v) if v == 0 else math.inf)
                        else:
                            out.append(math.inf)
                return np.array(out).reshape(A.shape).astype(np.float32)
            return Case(name, [a], "spy.special.%s(A)" % name, ref, tol=(3e-5, 1e-6))
        if name == "bisect":
            c = r.randint(1, 1000) / 8
            return Case("bisect", [], "spy.optimize.bisect(lambda x: x * x * x - %r, 0, 12)" % c,
                        lambda c=c: np.float32(c ** (1 / 3)), tol=(1e-5, 1e-5))
        if name in ("newton", "newton_prime"):
            c = r.randint(1, 1000) / 8
            fp = ", fprime=lambda x: 2 * x" if name == "newton_prime" else ""
            return Case(name, [], "spy.optimize.newton(lambda x: x * x - %r, %r%s)" % (c, r.randint(1, 40) / 2, fp),
                        lambda c=c: np.float32(math.sqrt(c)), tol=(1e-5, 1e-5))
        if name == "fmin":
            a, b = r.randint(-20, 20) / 4, r.randint(-20, 20) / 4
            return Case("fmin", [], "spy.optimize.fmin(lambda x: (x[0] - %r) ** 2 + 2 * (x[1] - %r) ** 2 + 1, "
                                    "np.array([0.5, -0.5]), xtol=1e-5, ftol=1e-7)" % (a, b),
                        lambda a=a, b=b: np.array([a, b], dtype=np.float32), tol=(2e-3, 2e-3))
        # A stable cascade: poles inside the unit circle.
        ns = r.randint(1, 3)
        sos = []
        for _ in range(ns):
            rad, ang = r.uniform(0.1, 0.9), r.uniform(0, math.pi)
            sos.append([r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1), 1.0,
                        -2 * rad * math.cos(ang), rad * rad])
        sos = np.array(sos, dtype=np.float32)
        x = self.array("X", "float32", (r.randint(1, 80),), lo=-5, hi=5)
        setup = [x, ("S", "np.array(%s)" % sos.tolist(), sos)]
        if name == "sosfilt":
            return Case("sosfilt %d" % ns, setup, "spy.signal.sosfilt(S, X)", lambda X, S: sosfilt_ref(S, X)[0],
                        tol=(1e-3, 1e-3))
        zi = np.array([[r.uniform(-1, 1), r.uniform(-1, 1)] for _ in range(ns)], dtype=np.float32)
        setup.append(("Z", "np.array(%s)" % zi.tolist(), zi))
        return Case("sosfilt zi %d" % ns, setup, "spy.signal.sosfilt(S, X, zi=Z)", lambda X, S, Z: sosfilt_ref(S, X, Z),
                    tol=(1e-3, 1e-3))

    def utils_case(self):
        r = self.r
        name = r.choice(["from_int16_buffer", "from_uint16_buffer", "from_int32_buffer", "from_uint32_buffer"])
        code = {"from_int16_buffer": "i2", "from_uint16_buffer": "u2", "from_int32_buffer": "i4",
                "from_uint32_buffer": "u4"}[name]
        isz = int(code[1])
        n = r.randint(0, 20)
        off = r.randint(0, 3)
        raw = bytes(r.getrandbits(8) for _ in range(n * isz + off))
        swap = r.random() < 0.3
        count = r.choice([-1, max(0, n - 1)])
        board = "utils.%s(%r, count=%d, offset=%d, byteswap=%s)" % (name, raw, count, off, swap)

        def ref(raw=raw, code=code, count=count, off=off, swap=swap):
            return np.frombuffer(raw, dtype=(">" if swap else "<") + code, count=count, offset=off).astype(np.float32)
        if r.random() < 0.3:
            # Into an array of the converted length (or one element longer,
            # refused), which is what comes back.
            m = n if count == -1 else count
            extra = 1 if r.random() < 0.1 else 0
            board = "(lambda o: (utils.%s(%r, count=%d, offset=%d, byteswap=%s, out=o) is o, o))(np.zeros(%d))" % (
                name, raw, count, off, swap, m + extra)

            def ref_out(raw=raw, code=code, count=count, off=off, swap=swap, extra=extra):
                if extra:
                    raise ValueError("out length")
                return (True, ref(raw, code, count, off, swap))
            return Case(name + " out", [], board, ref_out)
        return Case(name, [], board, ref)

    def case(self):
        r = self.r
        families = [(self.binop, 30), (self.unary, 4), (self.ufunc, 10), (self.binary_ufunc, 4), (self.around, 2),
                    (self.reduction, 14), (self.sorting, 5), (self.manip, 10), (self.creation, 6),
                    (self.indexing, 12), (self.dot, 4), (self.convolve, 2), (self.interp, 2), (self.poly, 3),
                    (self.linalg, 5), (self.fft, 3), (self.scipy, 4), (self.utils_case, 2),
                    (self.alias, 6), (self.extras, 3)]
        total = sum(w for _, w in families)
        x = r.uniform(0, total)
        for fn, w in families:
            if x < w:
                return fn()
            x -= w
        return families[0][0]()


def wide_host(x, op, y):
    """The host expression for x op y where one side is a number: numpy's
    32-bit integer results wrap, the board's (floats, or numbers beside a
    0-d array) do not, so those are computed here in 64 bits."""
    if op not in ("+", "-", "*"):
        return None
    num = y if x == "A" else x
    if not num.lstrip("-").isdigit():
        return None

    def host(A):
        rt = np.result_type(A, int(num)) if A.ndim else np.dtype(np.int64)
        if A.dtype.kind in "iu" and rt.kind in "iu" and rt.itemsize >= 4:
            A = A.astype(np.int64)
        return eval("%s %s %s" % (x, op, y), {"A": A})
    return host


def nested(vals, shape):
    if len(shape) == 1:
        return "[" + ", ".join(vals) + "]"
    step = len(vals) // shape[0]
    return "[" + ", ".join(nested(vals[i * step:(i + 1) * step], shape[1:]) for i in range(shape[0])) + "]"


def sosfilt_ref(sos, x, zi=None):
    sos = sos.astype(np.float64)
    y = x.astype(np.float64).copy()
    z = np.zeros((len(sos), 2)) if zi is None else zi.astype(np.float64).copy()
    for s, (b0, b1, b2, _, a1, a2) in enumerate(sos):
        z0, z1 = z[s]
        for i in range(len(y)):
            xi = y[i]
            yi = b0 * xi + z0
            z0 = b1 * xi - a1 * yi + z1
            z1 = b2 * xi - a2 * yi
            y[i] = yi
        z[s] = (z0, z1)
    return (y.astype(np.float32), z.astype(np.float32))


# ---- Running ---------------------------------------------------------------------------------------

BOARD_PRELUDE = r'''
import binascii
from ulab import numpy as np
from ulab import scipy as spy
from ulab import utils

def mk(h, dt, shape):
    return np.frombuffer(binascii.unhexlify(h), dtype=dt).copy().reshape(shape)

def out(r):
    if isinstance(r, np.ndarray):
        print('A', r.dtype.name, ','.join([str(s) for s in r.shape]), binascii.hexlify(r.tobytes()).decode())
    elif isinstance(r, (tuple, list)):
        print('T', len(r))
        for x in r:
            out(x)
    elif isinstance(r, str):
        print('Q', r)
    elif isinstance(r, bool):
        print('B', int(r))
    elif isinstance(r, int):
        print('I', r)
    elif isinstance(r, float):
        print('F', repr(r))
    else:
        print('X', type(r).__name__)
'''


def board_program(cases, first):
    lines = [BOARD_PRELUDE]
    for i, c in enumerate(cases):
        lines.append("print('C', %d)" % (first + i))
        lines.append("try:")
        for name, text, _ in c.setup:
            lines.append("    %s = %s" % (name, text))
        if c.stmts:
            lines.append("    " + c.stmts)
        lines.append("    out(%s)" % c.board)
        lines.append("except Exception as e:")
        lines.append("    print('E', type(e).__name__)")
    return "\n".join(lines) + "\n"


def host_result(c):
    env = {"np": np}
    for name, _, value in c.setup:
        env[name] = value.copy() if isinstance(value, np.ndarray) else value
    try:
        if c.stmts:
            exec(c.stmts, env)
        if callable(c.host):
            names = [n for n, _, _ in c.setup]
            return ("ok", c.host(*[env[n] for n in names]))
        return ("ok", eval(c.host, env))
    except Exception as e:  # noqa: BLE001
        return ("err", e)


def parse_board(lines):
    """Board output: a dict from case number to its token list."""
    out, cur = {}, None
    for line in lines:
        parts = line.split(" ", 3)
        if parts[0] == "C" and len(parts) == 2:
            cur = int(parts[1])
            out[cur] = []
        elif cur is not None:
            out[cur].append(parts)
    return out


def decode_board(tokens, pos=0):
    """One value from the tokens: (value, next position)."""
    t = tokens[pos]
    kind = t[0]
    if kind == "A":
        dt, shape_text = t[1], t[2]
        shape = tuple(int(s) for s in shape_text.split(",")) if shape_text else ()
        raw = binascii.unhexlify(t[3]) if len(t) > 3 else b""
        return (("A", dt, np.frombuffer(raw, dtype=dt).reshape(shape)), pos + 1)
    if kind == "T":
        n = int(t[1])
        items = []
        pos += 1
        for _ in range(n):
            v, pos = decode_board(tokens, pos)
            items.append(v)
        return (("T", items), pos)
    if kind == "B":
        return (("S", bool(int(t[1]))), pos + 1)
    if kind == "I":
        return (("S", int(t[1])), pos + 1)
    if kind == "F":
        return (("S", float(t[1])), pos + 1)
    if kind == "E":
        return (("E", t[1]), pos + 1)
    if kind == "Q":
        return (("S", " ".join(t[1:])), pos + 1)
    return (("X", " ".join(t)), pos + 1)


def expected_dtype(dt, idx):
    """The type the board gives for numpy's result type."""
    name = np.dtype(dt).name
    if name in DTYPES:
        return name
    if idx and name in ("int64", "intp", "int32", "uint64"):
        return "uint16"
    return "float32"


def close(got, want, tol, scale):
    rtol, atol = tol
    got = np.asarray(got, dtype=np.float64)
    want = np.asarray(want, dtype=np.float64)
    if got.shape != want.shape:
        return False
    gn, wn = np.isnan(got), np.isnan(want)
    if not np.array_equal(gn, wn):
        return False
    g, w = got[~gn], want[~wn]
    inf = np.isinf(w)
    if not np.array_equal(g[inf], w[inf]):
        return False
    g, w = g[~inf], w[~inf]
    if rtol == 0 and atol == 0:
        return np.array_equal(g, w)
    return bool(np.all(np.abs(g - w) <= atol * scale + rtol * np.abs(w)))


def compare(c, board, host, scale=None):
    """None when they agree, else a description of the difference."""
    kind, hv = host
    if kind == "ok" and isinstance(hv, (bool, np.bool_)) and board[0] == "E" and board[1] == "ValueError" and \
            (" == " in c.board or " != " in c.board):
        return None
    if kind == "err":
        if board[0] != "E":
            return "host raised %s, board gave %s" % (type(hv).__name__, board[0])
        names = [k.__name__ for k in type(hv).__mro__]
        if board[1] not in names:
            return "host raised %s (%s), board %s" % (type(hv).__name__, hv, board[1])
        return None
    if board[0] == "E":
        return "board raised %s" % board[1]
    if isinstance(hv, str):
        return None if board == ("S", hv) else "%r vs %r" % (board, hv)
    if isinstance(hv, (tuple, list)):
        if board[0] != "T" or len(board[1]) != len(hv):
            return "tuple expected, board gave %s" % (board[0],)
        for b, h in zip(board[1], hv):
            d = compare(c, b, ("ok", h))
            if d:
                return d
        return None
    if isinstance(hv, np.ndarray):
        if board[0] != "A":
            return "array expected, board gave %r" % (board,)
        want_dt = expected_dtype(hv.dtype, c.idx)
        if board[1] != want_dt:
            return "dtype %s, want %s" % (board[1], want_dt)
        got = board[2]
        if got.shape != hv.shape:
            return "shape %s, want %s" % (got.shape, hv.shape)
        tol = c.tol if want_dt == "float32" or hv.dtype.kind == "f" else EXACT
        if want_dt == "float32" and hv.dtype.name != "float32" and tol == EXACT:
            tol = CLOSE
        s = float(np.nanmax(np.abs(np.where(np.isinf(hv), 0, hv)))) if hv.size and hv.dtype.kind in "fiu" else 1.0
        if not close(got, hv, tol, max(s, 1e-30) if tol != EXACT else 1):
            bad = np.argwhere(~np.isclose(got.astype(np.float64), hv.astype(np.float64), equal_nan=True))
            where = tuple(bad[0]) if len(bad) else ()
            return "values differ at %s: %s vs %s" % (where, got[where] if where else got,
                                                      hv[where] if where else hv)
        return None
    # A number.
    if board[0] != "S":
        return "number expected, board gave %r" % (board[0],)
    b = board[1]
    if isinstance(hv, (bool, np.bool_)):
        return None if b is bool(hv) else "%r vs %r" % (b, hv)
    if isinstance(hv, (int, np.integer)) and not isinstance(b, float):
        return None if b == int(hv) else "%r vs %r" % (b, hv)
    tol = c.tol if c.tol != EXACT else (5e-7, 0)
    tol = (max(tol[0], 5e-7), tol[1])
    return None if close(float(b), float(hv), tol, max(abs(float(hv)), 1.0)) else "%r vs %r" % (b, float(hv))


def run_on_qemu(elf, source):
    """The program's output lines on the ARM image, a fresh machine each time."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qemu"))
    from qemu_board import QemuBoard
    board = QemuBoard(elf)
    try:
        out, err = board.exec_raw(source)
    finally:
        board.close()
    if err:
        sys.exit("the program failed on the image: %s" % err.decode(errors="replace")[-2000:])
    return out.decode(errors="replace").replace("\r\n", "\n").split("\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("velorin")
    ap.add_argument("--seed", type=int, default=31)
    ap.add_argument("--cases", type=int, default=3000)
    ap.add_argument("--batch", type=int, default=150)
    ap.add_argument("--verbose", action="store_true")
    ap.add_argument("--show", type=int, help="print the board program of one case and stop")
    ap.add_argument("--qemu", metavar="ELF", help="run on the ARM image under QEMU (the velorin argument is ignored)")
    args = ap.parse_args()

    gen = Gen(args.seed)
    cases = [gen.case() for _ in range(args.cases)]
    if args.show is not None:
        sys.stdout.write(board_program([cases[args.show]], args.show))
        return
    bad = 0
    by_family = {}
    for first in range(0, len(cases), args.batch):
        batch = cases[first:first + args.batch]
        if args.qemu:
            lines = run_on_qemu(args.qemu, board_program(batch, first))
        else:
            lines = run_program(args.velorin, board_program(batch, first))
        got = parse_board(lines)
        for i, c in enumerate(batch):
            n = first + i
            fam = c.what.split(" ")[0]
            by_family.setdefault(fam, [0, 0])[0] += 1
            tokens = got.get(n)
            if not tokens:
                diff = "no output"
            else:
                try:
                    value, _ = decode_board(tokens)
                    diff = compare(c, value, host_result(c))
                except Exception as e:  # noqa: BLE001
                    diff = "could not compare: %r" % e
            if diff:
                bad += 1
                by_family[fam][1] += 1
                if bad <= 25 or args.verbose:
                    print("case %d (%s): %s" % (n, c.what, diff))
                    for name, text, value in c.setup:
                        print("    %s = %s" % (name, text if len(text) < 200 else text[:200] + "..."))
                        if isinstance(value, np.ndarray) and value.size <= 40:
                            print("      host %s %s: %s" % (value.dtype, value.shape, value.tolist()))
                    if c.stmts:
                        print("    " + c.stmts)
                    print("    board: %s" % c.board)
    print("%d cases, %d differ" % (len(cases), bad))
    if args.verbose:
        for fam in sorted(by_family):
            print("  %-20s %5d %5d" % (fam, by_family[fam][0], by_family[fam][1]))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
