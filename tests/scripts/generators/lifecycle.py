# Generator life cycle: creation, start, suspension, exhaustion and closing.

def show(f, *args):
    try:
        print('->', f(*args))
    except Exception as e:
        print(type(e).__name__ + ':', e)

# Argument errors surface at the call, before any of the body runs.
def two(a, b):
    print('body ran')
    yield a
show(two, 1)
show(two, 1, 2, 3)
g = two(1, b=2)
print('created')
print(next(g))

# A new generator accepts only None; None starts it.
def echo():
    got = yield 'ready'
    while True:
        got = yield 'got ' + str(got)
e = echo()
show(e.send, 1)
print(e.send(None), e.send('x'), e.send(None))

# return ends iteration: its value rides on StopIteration for send and next,
# a for loop simply ends, and a finished generator stays finished.
def ret():
    yield 1
    return 5
r = ret()
print(next(r))
try:
    r.send(None)
except StopIteration as s:
    print('StopIteration', s.args, s.value)
try:
    next(r)
except StopIteration as s:
    print('again', s.args)
print([x for x in ret()], list(r), r.close())
def ret_none():
    yield 1
    return
r = ret_none()
next(r)
try:
    next(r)
except StopIteration as s:
    print('no value', s.args, s.value)

# StopIteration raised in the body becomes RuntimeError, and finishes it.
def leaks():
    yield 1
    raise StopIteration(2)
lk = leaks()
print(next(lk))
show(next, lk)
print(list(lk))
def leaks_sub():
    yield 1
    next(iter([]))
show(list, leaks_sub())

# A generator resumed from inside itself.
def selfish():
    yield next(me)
me = selfish()
show(next, me)
print(list(me))

# An exception in the body finishes the generator.
def boom():
    yield 1
    1 / 0
    yield 2
b = boom()
next(b)
show(next, b)
print(list(b))

# close(): on a fresh generator the body never runs; on a suspended one the
# finally clauses run; on a finished one nothing happens.
def guarded(tag):
    print(tag, 'start')
    try:
        yield 1
        yield 2
    finally:
        print(tag, 'finally')
fresh = guarded('fresh')
print(fresh.close(), list(fresh))
mid = guarded('mid')
next(mid)
print(mid.close(), list(mid))
done = guarded('done')
print(list(done), done.close())

# close() while the generator is suspended inside a finally clause: the
# GeneratorExit replaces the finally's own work.
def in_finally():
    try:
        yield 'body'
    finally:
        print('cleanup 1')
        yield 'cleanup'
        print('cleanup 2 (not reached)')
f = in_finally()
print(next(f), f.throw(KeyError), end=' ')
print(f.close(), list(f))

# A generator that yields again while finally runs for close().
f = in_finally()
next(f)
show(f.close)

# Catching GeneratorExit and yielding is an error; returning is not.
def stubborn():
    while True:
        try:
            yield 1
        except GeneratorExit:
            print('ignoring')
s = stubborn()
next(s)
show(s.close)
def polite():
    try:
        yield 1
    except GeneratorExit:
        print('leaving')
        return 9
p = polite()
next(p)
print(p.close())
def other():
    try:
        yield
    except GeneratorExit:
        raise ValueError('instead')
o = other()
next(o)
show(o.close)
print(list(o))

# The GeneratorExit seen by the body is a fresh-looking instance each time.
def keep(out):
    try:
        yield
    except GeneratorExit as exc:
        out.append(exc)
        raise
seen = []
for i in range(3):
    k = keep(seen)
    next(k)
    k.close()
print([type(x).__name__ for x in seen], [x.args for x in seen])

# throw(): a class, an instance, or a class and a value.
def catcher():
    while True:
        try:
            yield
        except Exception as exc:
            print('caught', type(exc).__name__, exc.args)
c = catcher()
next(c)
c.throw(ValueError)
c.throw(ValueError('inst'))
c.throw(TypeError, TypeError('pair'))
c.throw(KeyError, None)
show(c.throw, 5)
print(c.close())
t = catcher()
show(t.throw, IndexError('unstarted'))
print(list(t))

# pend_throw(): the exception is thrown in at the next resume; None cancels.
def paused():
    try:
        yield 1
        yield 2
    except ValueError as exc:
        print('pending arrived', exc.args)
        yield 3
pp = paused()
print(next(pp), pp.pend_throw(ValueError('p')), pp.pend_throw(ValueError('q')).args)
print(next(pp))
pc = paused()
next(pc)
pc.pend_throw(ValueError)
print(pc.pend_throw(None), next(pc))
def runner():
    yield me2.pend_throw(ValueError)
me2 = runner()
show(next, me2)

# Printing and the maker's attributes.
print(repr(ret()).startswith("<generator object 'ret' at "), ret.__name__)

# Coroutines are generators that can be awaited.
async def add1(x):
    return x + 1
async def twice(x):
    return await add1(x) + await add1(x)
co = twice(1)
print(repr(co).startswith("<coroutine object 'twice' at "), co.__await__() is co)
try:
    co.send(None)
except StopIteration as s:
    print('coroutine result', s.value)
