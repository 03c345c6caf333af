# An exception escaping code run by exec: the traceback names the compiled
# text as "<string>" (or the filename given to compile) with its own lines.
code = compile('def fail(n):\n    return 10 // n\n', 'helpers.py', 'exec')
exec(code)


def run():
    exec('x = 1\nfail(x - 1)')


run()
