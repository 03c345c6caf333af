import sys
if hasattr(sys, 'set_int_max_str_digits'):
    sys.set_int_max_str_digits(0)
def safe(f, default):
    try:
        return f()
    except Exception as e:
        print('E', type(e).__name__)
        return default
try:
    print(sum([len(w) for w in ['q']], 1))
except Exception as e:
    print('E', type(e).__name__)
w1 = 0
while w1 < 2:
    w1 += 1
    try:
        print(min([1, 65690]))
    except Exception as e:
        print('E', type(e).__name__)
try:
    print(('é' + '007'.lstrip()))
except Exception as e:
    print('E', type(e).__name__)
try:
    print([])
except Exception as e:
    print('E', type(e).__name__)
def ff2(x):
    out = []
    for i in range(3):
        try:
            if i == x:
                continue
            out.append(i)
        finally:
            out.append('f%d' % i)
    return out
try:
    print(ff2(0))
except Exception as e:
    print('E', type(e).__name__)
try:
    print(ff2(1))
except Exception as e:
    print('E', type(e).__name__)
try:
    print(ff2(2))
except Exception as e:
    print('E', type(e).__name__)
try:
    print(ff2(3))
except Exception as e:
    print('E', type(e).__name__)
for i3 in safe(lambda: [2147483647, 3, 8], ()):
    print(i3)
    try:
        print('a,b'.isspace())
    except Exception as e:
        print('E', type(e).__name__)
def f4(p0):
    try:
        p0 <<= 38
    except Exception as e:
        print('E', type(e).__name__)
    try:
        p0 += p0
    except Exception as e:
        print('E', type(e).__name__)
    return pow(p0, 1)
try:
    print(f4(-2147483648))
except Exception as e:
    print('E', type(e).__name__)
try:
    v5 = ([len(w) for w in [str(x) for x in []]] + [2, -5, (2 ** 100 - 0)])
except Exception as e:
    print('E', type(e).__name__)
    v5 = []
class CM6:
    def __enter__(self):
        print('enter')
        return 4
    def __exit__(self, t, v, tb):
        print('exit', t is not None)
        return False
try:
    with CM6() as x:
        print(x)
        if safe(lambda: (82588 <= 0), False):
            raise ZeroDivisionError()
except Exception as e:
    print('E', type(e).__name__)
try:
    v5[((-4 - 1) % 7):12] = [(2 ** 29 + 3), 12, -1073741824]
except Exception as e:
    print('E', type(e).__name__)
w7 = 0
while w7 < 2:
    w7 += 1
    try:
        print((int('99999999999999999999') & (2 ** 31 - 1)))
    except Exception as e:
        print('E', type(e).__name__)
class Logged:
    def __init__(self, tag):
        self.tag = tag
    def __enter__(self):
        log.append(self.tag + '-in')
    def __exit__(self, t, v, tb):
        log.append(self.tag + '-out' + ('!' if t else ''))
        return t is KeyError
def gen_logged(n):
    for k in range(n):
        yield k
def flow8(x):
    i = 0
    if True:
        return 't9'
    for i in range(4):
        log.append('t10%d' % i)
        if x > 1:
            return 't11'
        try:
            try:
                try:
                    if True:
                        return 't15'
                    log.append('t16')
                    if x % 2:
                        raise ValueError('t17')
                except Exception as e:
                    log.append('t14:' + type(e).__name__)
                else:
                    log.append('t14-else')
                finally:
                    log.append('t14-fin')
                if False:
                    return 't18'
            finally:
                log.append('t13-fin')
                if x == 3:
                    return 'fin-return'
            if i == 1:
                break
            try:
                w22 = 0
                while w22 < 3:
                    w22 += 1
                    i = w22
                    if len(log) % 3 == 0:
                        return 't23'
                    if True:
                        continue
                    if False:
                        return 't25'
                w27 = 0
                while w27 < 0:
                    w27 += 1
                    i = w27
                    if i > 2:
                        continue
                    if i % 2:
                        break
            finally:
                log.append('t20-fin')
        finally:
            log.append('t12-fin')
    return 'end'
log = []
try:
    print(flow8(0), log)
except Exception as e:
    print('E', type(e).__name__)
print(log)
log = []
try:
    print(flow8(1), log)
except Exception as e:
    print('E', type(e).__name__)
print(log)
log = []
try:
    print(flow8(2), log)
except Exception as e:
    print('E', type(e).__name__)
print(log)
log = []
try:
    print(flow8(3), log)
except Exception as e:
    print('E', type(e).__name__)
print(log)
try:
    v30 = divmod(divmod(100000000000000000000, (2 ** 30 - 2))[1], pow(4, 4))[1]
except Exception as e:
    print('E', type(e).__name__)
    v30 = 0
def mk31(start):
    count = start
    def step(k=1):
        nonlocal count
        count += k
        return count
    return step
c32 = mk31(62884)
try:
    print([c32(), c32(-2), c32()])
except Exception as e:
    print('E', type(e).__name__)
try:
    print([(lambda x, y=-3: x * y)(i) for i in range(3)])
except Exception as e:
    print('E', type(e).__name__)
class Err33(Exception):
    pass
class Err34(Err33):
    def __init__(self, code):
        super().__init__(code, "detail")
        self.code = code
try:
    try:
        raise Err34(-2)
    except ValueError as e:
        print(type(e).__name__, e.args, e.code, isinstance(e, Err33))
        raise KeyError(e.code) from e
except Exception as e:
    print(type(e).__name__, type(e.__cause__).__name__, e.__cause__ is e.__context__)
try:
    assert (12 <= -4), 'a b c'
    print('assert passed')
except AssertionError as e:
    print('AssertionError', e.args)
w35 = 0
while w35 < 1:
    w35 += 1
    try:
        print((('' >= 'a') and (not (v30 <= v30))))
    except Exception as e:
        print('E', type(e).__name__)
try:
    print(12)
except Exception as e:
    print('E', type(e).__name__)
def va36(a, *args, b=-4, **kw):
    return a, args, b, sorted(kw.items())
try:
    print(va36(*[10, 0x3526cf655cd52966d8, 7, -2147483648]))
except Exception as e:
    print('E', type(e).__name__)
try:
    print(va36(1, 2, 3))
except Exception as e:
    print('E', type(e).__name__)
try:
    print(va36(1, b=5, z=6))
except Exception as e:
    print('E', type(e).__name__)
for i37 in safe(lambda: (v5 + [1, 0b11100111, 10, 0x30ed9311d1050834d]), ()):
    print(i37)
    try:
        v30 = ((v30 * v30) * (v30 * v30))
    except Exception as e:
        print('E', type(e).__name__)
        v30 = 0
def g38(n):
    yield from range(n)
    yield from v5
try:
    print(list(g38(5)))
except Exception as e:
    print('E', type(e).__name__)
try:
    print(sum(x for x in g38(4) if x % 2 == 0))
except Exception as e:
    print('E', type(e).__name__)
try:
    v5.sort()
except Exception as e:
    print('E', type(e).__name__)
try:
    v5.remove(v30)
except Exception as e:
    print('E', type(e).__name__)
try:
    *u39, u40 = v5
    print(u39, u40)
except Exception as e:
    print('E', type(e).__name__)
class Err42(Exception):
    pass
class Err43(Err42):
    def __init__(self, code):
        super().__init__(code, "detail")
        self.code = code
try:
    try:
        raise Err43(-2)
    except Err42 as e:
        print(type(e).__name__, e.args, e.code, isinstance(e, Err42))
        raise KeyError(e.code) from e
except Exception as e:
    print(type(e).__name__, type(e.__cause__).__name__, e.__cause__ is e.__context__)
try:
    assert (v30 < -1), 'a,b'
    print('assert passed')
except AssertionError as e:
    print('AssertionError', e.args)
for i44 in safe(lambda: (v30, 'a'), ()):
    print(i44)
    w45 = 0
    while w45 < 0:
        w45 += 1
        w46 = 0
        while w46 < 4:
            w46 += 1
            try:
                print([0x16544d9ef6cc3328b7, -1073741824])
            except Exception as e:
                print('E', type(e).__name__)
else:
    print('loop done')
