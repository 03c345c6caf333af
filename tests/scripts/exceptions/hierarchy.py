# The built-in exception types: their bases, how they print, and their
# attributes.

hierarchy = [
    (BaseException, None),
    (Exception, BaseException), (GeneratorExit, BaseException), (KeyboardInterrupt, BaseException),
    (ReloadException, BaseException), (SystemExit, BaseException),
    (ArithmeticError, Exception), (AssertionError, Exception), (AttributeError, Exception),
    (EOFError, Exception), (ImportError, Exception), (LookupError, Exception), (MemoryError, Exception),
    (NameError, Exception), (OSError, Exception), (RuntimeError, Exception), (StopAsyncIteration, Exception),
    (StopIteration, Exception), (SyntaxError, Exception), (TypeError, Exception), (ValueError, Exception),
    (Warning, Exception),
    (OverflowError, ArithmeticError), (ZeroDivisionError, ArithmeticError),
    (IndexError, LookupError), (KeyError, LookupError),
    (ConnectionError, OSError), (TimeoutError, OSError), (BrokenPipeError, ConnectionError),
    (NotImplementedError, RuntimeError), (IndentationError, SyntaxError), (UnicodeError, ValueError),
    (FutureWarning, Warning),
]
for typ, base in hierarchy:
    bases = typ.__bases__
    ok = bases == (base,) if base else bases == (object,)
    print(typ.__name__, "ok" if ok else bases, issubclass(typ, BaseException), issubclass(typ, Exception))
print(issubclass(BrokenPipeError, (ValueError, OSError)), issubclass(KeyError, IndexError))

# Printing: str, repr and the uncaught form.
for e in [ValueError(), ValueError("x"), ValueError("x", 1), ValueError(5), KeyError("k"), StopIteration(None)]:
    print("[%s] [%r]" % (e, e))
# OSError numbers get their text only on OSError itself.
for args in [(2,), (11,), (2, "x"), (99,), ("text",), (2, "x", "f")]:
    print("[%s]" % OSError(*args))
print("[%s] [%s]" % (TimeoutError(2), ConnectionError(11)))

# Attributes.
e = OSError(2, "custom", "file.txt")
print(e.args, e.errno, e.strerror, e.filename, e.filename2)
print(OSError(2).strerror, OSError(99).strerror, OSError().errno, OSError(1, 2, 3, 4, 5).filename2)
print(StopIteration().value, StopIteration(7).value, StopIteration(7, 8).value, KeyError(1, 2).args)
print(ValueError().__cause__, ValueError().__context__, ValueError().__suppress_context__, ValueError().__traceback__)
for obj, name in [(ValueError(), "value"), (ValueError(), "errno")]:
    print(name, hasattr(obj, name))
try:
    ValueError(x=1)
except TypeError as e:
    print("TypeError:", e)

# Chaining attributes accept only exceptions or None.
e = ValueError()
for name, value in [("__cause__", 5), ("__context__", "x"), ("__traceback__", 1)]:
    try:
        setattr(e, name, value)
    except TypeError as err:
        print("TypeError:", err)
e.__cause__ = KeyError()
print(repr(e.__cause__), e.__suppress_context__)
e.__cause__ = None
e.__suppress_context__ = False
e.__context__ = TypeError("t")
print(e.__cause__, e.__suppress_context__, repr(e.__context__))
try:
    e.other = 1
except AttributeError as err:
    print("AttributeError:", err)

# raise needs an exception class or instance.
for thing in [ValueError, ValueError("inst"), 5, object]:
    try:
        raise thing
    except Exception as err:
        print(type(err).__name__, err.args)
