# Exception classes defined in Python: raised as a class or an instance,
# caught through their bases, with their own attributes and printing.


class AppError(Exception):
    pass


class ConfigError(AppError):
    def __init__(self, key, reason):
        super().__init__(key, reason)
        self.key = key


class QuietError(ValueError):
    def __init__(self):
        self.note = "no super call"


class Shouty(AppError):
    def __str__(self):
        return "SHOUT: " + str(self.args[0])


for raiser in [lambda: AppError, lambda: AppError("a", 1), lambda: ConfigError("port", "missing"),
               lambda: QuietError(), lambda: Shouty("hey")]:
    try:
        raise raiser()
    except AppError as e:
        print("AppError branch", type(e).__name__, e.args, "[%s]" % e, repr(e))
    except ValueError as e:
        print("ValueError branch", type(e).__name__, e.args, e.note, isinstance(e, QuietError))

try:
    raise ConfigError("port", "missing")
except (KeyError, ConfigError) as e:
    print(e.key, e.args[1], isinstance(e, Exception), issubclass(type(e), AppError))

# Matching by a tuple, a base, and not matching.
for exc in [ConfigError("k", "r"), KeyError(1), ZeroDivisionError()]:
    try:
        try:
            raise exc
        except (ArithmeticError, AppError) as e:
            print("first handler", type(e).__name__)
    except LookupError as e:
        print("outer handler", type(e).__name__)


# A StopIteration subclass ends a for loop; its value is the first argument.
class Done(StopIteration):
    pass


class Gen:
    def __init__(self):
        self.n = 0

    def __iter__(self):
        return self

    def __next__(self):
        self.n += 1
        if self.n > 2:
            raise Done("finished")
        return self.n


print(list(Gen()), Done(4).value)


# An exception class whose __init__ fails.
class Broken(Exception):
    def __init__(self):
        raise RuntimeError("in __init__")


try:
    raise Broken
except RuntimeError as e:
    print("RuntimeError:", e)


# Chaining attributes set by raise ... from reach the exception itself.
try:
    try:
        raise KeyError("inner")
    except KeyError:
        raise AppError("outer") from None
except AppError as e:
    print(e.__cause__, e.__suppress_context__, repr(e.__context__))
e = AppError()
e.__cause__ = ValueError("c")
print(repr(e.__cause__), e.__suppress_context__)
