# traceback.print_exception and format_exception: limits, a replacement
# traceback, the chain switch, and argument errors.
import traceback


def inner():
    raise ValueError("deep", 2)


def middle():
    inner()


def outer():
    middle()


try:
    outer()
except ValueError as e:
    err = e

for limit in [None, 0, 1, 2, -1, -2, 10]:
    print("limit", limit)
    traceback.print_exception(err, limit=limit)
print("value and tb given:")
traceback.print_exception(None, err, err.__traceback__, 1)
print("tb None:")
traceback.print_exception(None, err, None)
print(type(err.__traceback__).__name__, str(err.__traceback__).startswith("<traceback object at "))

# format_exception: one string in a list, the same text.
text = traceback.format_exception(err, limit=-1)
print(len(text), repr(text[0]))

# The chain switch; the exception's own chain and traceback are kept.
try:
    try:
        1 / 0
    except ZeroDivisionError:
        outer()
except ValueError as e:
    chained = e
traceback.print_exception(chained, limit=1, chain=False)
print("---")
traceback.print_exception(chained, limit=-1)
print(repr(chained.__context__), traceback.format_exception(chained, limit=1) == traceback.format_exception(None, chained, chained.__traceback__, 1))

for bad in [lambda: traceback.print_exception(err, err), lambda: traceback.print_exception(None, None, None),
            lambda: traceback.print_exception(5), lambda: traceback.print_exception(err, err, 7),
            lambda: traceback.format_exception(err, file=None), lambda: traceback.print_exception(err, file=3),
            lambda: traceback.print_exception()]:
    try:
        bad()
    except Exception as x:
        print(type(x).__name__ + ":", x)
