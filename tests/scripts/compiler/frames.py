# Every function here keeps locals above its value stack: in debug builds
# the interpreter traps a push that reaches them, so each construct below
# checks that its frame was sized for the deepest moment of its code.


def show(*a):
    print(*a)


def many(a, b, c, d, e):
    return a + b + c + d + e


class CM:
    def __init__(self, name, swallow=False):
        self.name = name
        self.swallow = swallow

    def __enter__(self):
        show("enter", self.name)
        return self

    def __exit__(self, t, v, tb):
        show("exit", self.name, t is not None)
        return self.swallow


def return_through_finally(x, y, z):
    try:
        return x + y
    finally:
        show("finally", many(x, y, z, x, many(y, z, x, y, z)))


def return_through_two_finallys(x, y):
    try:
        try:
            return [x, y]
        finally:
            show("inner", many(x, y, x, y, x))
    finally:
        show("outer", many(y, x, y, x, y))


def break_through_finally(items, k):
    total = 0
    for i in items:
        try:
            if i == k:
                break
            total += i
        finally:
            show("f", i, many(i, i, i, i, many(i, i, i, i, i)))
    return total


def continue_through_finally(n, skip):
    out = []
    for i in range(n):
        try:
            if i == skip:
                continue
            out.append(i)
        finally:
            out.append(-many(i, i, i, i, i))
    return out


def return_inside_finally(x):
    for i in range(3):
        try:
            return i
        finally:
            if i == 0:
                continue
    return x


def break_through_with(items, k):
    seen = []
    for i in items:
        with CM("w%d" % i):
            if i == k:
                break
            seen.append(many(i, i, i, i, i))
    return seen


def return_through_with(x, y):
    with CM("a") as a, CM("b") as b:
        return many(x, y, len(a.name), len(b.name), x)


def with_swallow(x):
    with CM("s", True):
        raise ValueError(x)
    return x


def except_as_return(x, y):
    try:
        raise KeyError(x)
    except KeyError as e:
        return many(x, y, x, y, len(str(e)))


def except_as_break(items):
    n = 0
    for i in items:
        try:
            raise ValueError(i)
        except ValueError as e:
            if i == 2:
                break
            n += many(i, i, i, i, i)
    return n


def except_in_finally(x):
    try:
        try:
            raise ValueError(x)
        finally:
            show("cleanup", many(x, x, x, x, x))
    except ValueError as e:
        return "caught %s" % e


def nested_handlers(x, y):
    r = []
    try:
        try:
            raise IndexError(x)
        except IndexError:
            try:
                raise KeyError(y)
            except KeyError as k:
                r.append(many(x, y, x, y, x))
            finally:
                r.append("f1")
        finally:
            r.append("f2")
    finally:
        r.append("f3")
    return r


def loops_in_loops(n):
    acc = 0
    for i in range(n):
        for j in range(i, n):
            for k in [i, j]:
                while k > 0:
                    k -= 1
                    if k == 1:
                        continue
                    acc += many(i, j, k, i, j)
    return acc


def comprehensions(n, m):
    a = [x * y for x in range(n) for y in range(m) if x != y]
    b = {x: [y for y in range(x)] for x in range(n)}
    c = {x % m for x in range(n * m)}
    d = sum(x for x in range(n) if x % 2)
    return len(a), len(b), sorted(c), d


def calls(x, y, z):
    args = [x, y]
    kw = {"e": z}
    r1 = many(*args, z, *[x], **kw)
    r2 = many(x, *args, d=y, **{"e": z})
    r3 = "%d-%d" % (x, y)
    return r1, r2, r3


def chains(a, b, c):
    return a < b < c, a < b > c, a == a == a != b, (a if b else c) or (b and c)


def unpacking(seq):
    a, *b, c = seq
    [d, [e, f]] = [a, [c, b]]
    g, h = h2, g2 = c, a
    return a, b, c, d, e, f, g, h, h2, g2


def generator(n):
    for i in range(n):
        try:
            yield i
        finally:
            show("gen finally", many(i, i, i, i, i))


def yield_from(n):
    r = yield from generator(n)
    return r


show(return_through_finally(1, 2, 3))
show(return_through_two_finallys(4, 5))
show(break_through_finally([1, 2, 3, 4], 3))
show(continue_through_finally(4, 2))
show(return_inside_finally(9))
show(break_through_with([1, 2, 3], 2))
show(return_through_with(1, 2))
show(with_swallow(7))
show(except_as_return(3, 4))
show(except_as_break([0, 1, 2, 3]))
show(except_in_finally(5))
show(nested_handlers(1, 2))
show(loops_in_loops(4))
show(comprehensions(4, 3))
show(calls(1, 2, 3))
show(chains(1, 2, 3))
show(unpacking([1, 2, 3, 4]))
show(list(generator(2)))
show(list(yield_from(2)))
g = generator(3)
show(next(g))
g.close()
