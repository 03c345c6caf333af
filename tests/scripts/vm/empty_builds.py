# Building with no items (the stack grows by one instead of shrinking).
def attempt(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__)

attempt(lambda: ~())
attempt(lambda: -[])
attempt(lambda: len({}) + len(()) + len([]))
def f(*args, **kw):
    return args, kw
print(f(*()), f(*[], **{}))
print([(), [], {}, set()])
