# Chains of hundreds of exceptions (contexts and causes) print in full,
# oldest first, without the printer recursing once per link; cycles print
# each exception once.
import traceback


def text(e, **kw):
    return ''.join(traceback.format_exception(e, **kw))


def summary(t):
    lines = t.replace('\r\n', '\n').split('\n')
    return lines.count('Traceback (most recent call last):'), t.count('  File '), \
        lines.count('During handling of the above exception, another exception occurred:'), \
        lines.count('The above exception was the direct cause of the following exception:'), \
        [l for l in lines if l.startswith(('ValueError', 'KeyError'))][:2], lines[-2]


def chain(n, cause_every=0):
    e = None
    for i in range(n):
        x = ValueError(i)
        if cause_every and i % cause_every == 0:
            x.__cause__ = e
        else:
            x.__context__ = e
        e = x
    return e


for n in (1, 2, 3, 100, 355, 356, 396, 397, 1000, 2000):
    print(n, summary(text(chain(n))))
print(summary(text(chain(500, cause_every=3))))
print(summary(text(chain(500), chain=False)))
print(summary(text(chain(500), limit=1)))

# A chain made the usual way: each handler raises anew, with tracebacks
# (as deep as the board's Python stack allows).
def nested(depth):
    try:
        if depth == 0:
            raise KeyError('bottom')
        nested(depth - 1)
    except Exception as e:
        if depth % 2:
            raise ValueError(depth) from e
        raise ValueError(depth)


try:
    nested(12)
except ValueError as e:
    t = text(e)
    print(summary(t))

try:
    e = None
    for i in range(400):
        try:
            raise ValueError(i)
        except ValueError as x:
            x.__context__ = e
            e = x
    raise e
except ValueError as z:
    print(summary(text(z)))

# A long cycle: every link once.
first = chain(300)
last = first
while last.__context__ is not None:
    last = last.__context__
last.__context__ = first
t = text(first)
print(summary(t), t.count('ValueError: 299'), t.count('ValueError: 0\n'))
