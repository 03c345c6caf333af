# Error handling as robust programs do it: an exception hierarchy of their
# own, retries, cleanup in finally blocks and context managers, chaining
# with raise ... from, re-raising, exceptions crossing generators and
# calls, and what each handler sees.
class AppError(Exception):
    pass


class NetworkError(AppError):
    def __init__(self, host, attempt):
        super().__init__('cannot reach %s' % host)
        self.host = host
        self.attempt = attempt


class ConfigError(AppError):
    pass


attempts = []


def fetch(host, fail_times):
    attempts.append(host)
    if len(attempts) <= fail_times:
        raise NetworkError(host, len(attempts))
    return 'data from ' + host


def with_retries(fn, *args, tries=3):
    last = None
    for i in range(tries):
        try:
            return fn(*args)
        except NetworkError as e:
            print('attempt', e.attempt, 'failed:', e)
            last = e
        finally:
            print('cleanup after try', i)
    raise AppError('gave up') from last


print(with_retries(fetch, 'example.org', 2))
attempts.clear()
try:
    with_retries(fetch, 'slow.org', 5, tries=2)
except AppError as e:
    print(type(e).__name__, e, type(e.__cause__).__name__, e.__cause__.host)


class Resource:
    def __init__(self, name, log):
        self.name = name
        self.log = log

    def __enter__(self):
        self.log.append('open ' + self.name)
        return self

    def __exit__(self, exc_type, exc, tb):
        self.log.append('close %s (%s)' % (self.name, exc_type.__name__ if exc_type else 'ok'))
        return exc_type is ConfigError


log = []
with Resource('a', log) as a, Resource('b', log) as b:
    log.append('using ' + a.name + b.name)
with Resource('c', log):
    raise ConfigError('swallowed')
try:
    with Resource('d', log):
        raise KeyError('d')
except KeyError:
    log.append('KeyError escaped')
print(log)


def parse_config(text):
    result = {}
    for n, line in enumerate(text.splitlines(), 1):
        try:
            key, value = line.split('=')
            result[key.strip()] = int(value)
        except ValueError as e:
            raise ConfigError('line %d: %r' % (n, line)) from e
    return result


print(sorted(parse_config('a = 1\nb=2').items()))
for bad in ('a = 1\nb', 'x = y'):
    try:
        parse_config(bad)
    except ConfigError as e:
        print('ConfigError', e.args[0], type(e.__cause__).__name__, e.__context__ is e.__cause__)


def order():
    events = []
    try:
        try:
            events.append('body')
            1 // 0
        except ZeroDivisionError:
            events.append('handler')
            raise
        finally:
            events.append('inner finally')
    except ArithmeticError as e:
        events.append('outer ' + type(e).__name__)
    else:
        events.append('never')
    finally:
        events.append('outer finally')
    return events


print(order())


def returns_in_finally():
    try:
        return 'try'
    finally:
        print('finally runs before the return')


def finally_overrides():
    try:
        raise ValueError('lost')
    finally:
        return 'finally wins'


print(returns_in_finally(), finally_overrides())

for exc in (IndexError, KeyError, ZeroDivisionError, ValueError, TypeError, AttributeError, NameError, StopIteration):
    try:
        raise exc('x')
    except (LookupError, ArithmeticError) as e:
        print(exc.__name__, 'is a lookup or arithmetic error')
    except Exception as e:
        print(exc.__name__, 'is some other error', isinstance(e, exc))

caught = []
for action in (lambda: [][1], lambda: {}['k'], lambda: int('x'), lambda: None.attr, lambda: 1 + 'a',
               lambda: undefined_name, lambda: (1).missing(), lambda: [1, 2].index(5), lambda: 'a' * 'b',
               lambda: next(iter([])), lambda: 1 // 0, lambda: 2 ** -1 % 0):
    try:
        action()
    except Exception as e:
        caught.append(type(e).__name__)
print(caught)


def gen_with_cleanup():
    try:
        yield 1
        yield 2
    except GeneratorExit:
        print('generator closed')
        raise


g = gen_with_cleanup()
next(g)
g.close()
print(list(g))
g = gen_with_cleanup()
print(next(g))
try:
    g.throw(KeyError('thrown'))
except KeyError as e:
    print('generator let it through', e.args)
try:
    raise AppError('with args', 1, 2)
except AppError as e:
    print(e.args, len(e.args), str(e))
e = ValueError('kept')
print(repr(e.args), isinstance(e, Exception), issubclass(NetworkError, AppError), issubclass(AppError, NetworkError))
