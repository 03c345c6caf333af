# Returns, breaks and continues leaving try/finally and with blocks, with
# finally blocks deeper than the code they protect, and exceptions passing
# through handlers.
def f(*a):
    return sum(a)


class CM:
    def __init__(self, name):
        self.name = name

    def __enter__(self):
        print("enter", self.name)
        return self

    def __exit__(self, t, v, tb):
        print("exit", self.name, t.__name__ if t else None)
        return False


def return_through_finally():
    try:
        return 1
    finally:
        print("finally", f(1, 2, 3, f(4, 5, 6, 7)))


def return_replaced():
    try:
        return 1
    finally:
        return 2


def return_in_with_in_loop():
    for i in range(3):
        with CM(i):
            try:
                if i == 1:
                    return f(1, 2, f(3, 4, f(5, 6)))
            finally:
                f(1, 2, 3, 4, 5, 6, 7, 8)


def return_from_handler():
    try:
        raise ValueError("x")
    except ValueError as e:
        try:
            return f(1, 2, 3, f(4, 5, 6, f(7, 8, 9)))
        finally:
            print("inner finally", f(1, 2, 3, 4, 5, f(6, 7, 8, 9)))


def break_cancels_continue():
    while True:
        with CM("a"):
            with CM("b"):
                try:
                    continue
                finally:
                    break
    return "left"


def nested_loops():
    out = []
    for i in range(3):
        for j in range(4):
            try:
                try:
                    if j == 2:
                        break
                    if j == 1:
                        continue
                finally:
                    out.append(f(i, j))
            finally:
                out.append(-1)
        else:
            out.append("never")
    return out


def exception_through_finally():
    try:
        try:
            raise KeyError("k")
        finally:
            print("cleanup runs")
    except KeyError as e:
        print("caught", type(e).__name__, e.args[0])


def context_of_handler_errors():
    try:
        try:
            1 // 0
        except ZeroDivisionError:
            [][1]
    except IndexError as e:
        print("context", type(e.__context__).__name__)


def reraise_keeps_the_exception():
    try:
        try:
            raise ValueError("same")
        except ValueError:
            raise
    except ValueError as e:
        print("reraised", e)


print(return_through_finally())
print(return_replaced())
print(return_in_with_in_loop())
print(return_from_handler())
print(break_cancels_continue())
print(nested_loops())
exception_through_finally()
context_of_handler_errors()
reraise_keeps_the_exception()
