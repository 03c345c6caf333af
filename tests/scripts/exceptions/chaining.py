# __context__ and __cause__ as raise sets them, and how the chain prints.
import traceback


def show(e):
    traceback.print_exception(e)
    print("---")


# Raised while handling another: the handled one becomes the context.
try:
    try:
        raise KeyError("first")
    except KeyError:
        raise ValueError("second")
except ValueError as e:
    print(repr(e.__context__), e.__cause__, e.__suppress_context__)
    show(e)

# raise ... from: the cause, printed with its own message.
try:
    try:
        1 / 0
    except ZeroDivisionError as z:
        raise RuntimeError("wrapped") from z
except RuntimeError as e:
    print(repr(e.__cause__), e.__suppress_context__, e.__context__ is e.__cause__)
    show(e)

# from None hides the context.
try:
    try:
        {}["k"]
    except KeyError:
        raise TypeError("clean") from None
except TypeError as e:
    show(e)

# A cause given as a class is instantiated.
try:
    raise IndexError("i") from OSError
except IndexError as e:
    print(repr(e.__cause__))

# Re-raising keeps the context it had; a bare raise adds no entry for its line.
def reraise():
    try:
        raise NameError("n")
    except NameError:
        raise


try:
    reraise()
except NameError as e:
    show(e)

# Three levels, handled in an outer frame.
def inner():
    try:
        raise OSError(2)
    except OSError:
        raise LookupError("middle")


def outer():
    try:
        inner()
    except LookupError:
        raise AssertionError("top")


try:
    outer()
except AssertionError as e:
    show(e)

# Setting __suppress_context__ without a cause prints no chain; a cycle of
# contexts prints each exception once.
a, b = ValueError("a"), ValueError("b")
a.__context__ = b
b.__context__ = a
show(a)
b.__suppress_context__ = True
show(b)

# An exception class defined in Python shows in a chain under its native base.
class Custom(KeyError):
    pass


try:
    try:
        raise Custom("mine")
    except Custom:
        raise ValueError("after custom")
except ValueError as e:
    show(e)
