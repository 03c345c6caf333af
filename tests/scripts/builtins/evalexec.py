# compile, eval and exec: modes, namespaces, code objects, and their errors.

def show(f, *args):
    try:
        print('->', repr(f(*args)))
    except Exception as e:
        print(type(e).__name__ + ':', e)

# eval: expressions of every kind, in the current namespaces by default.
a = 6
print(eval('1+1'), eval('a * 7'), eval('[i * i for i in range(4)]'), eval('(a, "x")'))
print(eval(b'2*3'), eval(bytearray(b'2*4')))

# exec stores into the dictionary given; locals default to globals then.
g = {}
print(exec('x = 1\ny = x + 1', g), sorted(g), g['x'], g['y'])
exec('def f(n):\n    return n + x', g)
print(g['f'](10), g['f'].__globals__ is g)
# Separate locals: stores go there, loads look in locals, then globals.
loc = {}
exec('z = x + 100', g, loc)
print(loc, 'z' in g)
print(eval('z + x', g, loc), eval('a + b', {'b': 2}, {'a': 40}))
# With no dictionaries, the current ones.
exec('made_here = a + 1')
print(made_here)
# Builtins stay visible in a fresh dictionary.
print(eval('len("abc") + abs(-2)', {}))

# Inside a function the current locals are still the module's dictionary
# (a function's own variables are not a dictionary), so this stores a global.
def inner():
    exec('from_function = 7')
    return eval('from_function')
print(inner(), globals().get('from_function'))

# compile: a code object, nothing runs until exec or eval.
c = compile('print("ran")\nw = 3', 'prog.py', 'exec')
print(type(c))
g2 = {}
print(exec(c, g2), g2['w'])
exec(c, g2)
e = compile('w * 2', 'expr', 'eval')
print(eval(e, g2), eval(e, {'w': 21}))
# The code's functions see the globals of the run that defined them.
defs = compile('def get():\n    return w', 'defs', 'exec')
g3 = {'w': 'three'}
exec(defs, g3)
print(g3['get']())
# 'single' echoes expression statements as the prompt does.
s = compile('w + 1', 'single', 'single')
print(exec(s, {'w': 41}))
exec(compile('for i in range(3): i * w\n', 'loop', 'single'), {'w': 10})
# exec of an 'eval' code object gives the value; eval of 'exec' gives None.
print(exec(e, {'w': 5}), eval(c, {}))
# The namespaces come back after a run, also after an exception.
try:
    exec('q = 1\n1/0', {})
except ZeroDivisionError as ex:
    print('ZeroDivisionError:', ex)
print(globals() is locals(), 'q' in globals(), __name__)
try:
    exec(compile('raise KeyError(5)', 'k', 'exec'), {})
except KeyError as ex:
    print('KeyError:', ex)
print(globals() is locals(), __name__)

# A built-in module's dictionary is read-only: it can be read, not changed.
import gc
print(eval('collect', gc.__dict__) is gc.collect)
show(exec, 'x = 1', gc.__dict__)
show(exec, 'del collect', gc.__dict__)
show(exec, 'global q\nq = 1', gc.__dict__)
print(hasattr(gc, 'collect'))

# Errors.
show(compile, '1', 'f', 'bad')
show(compile, '1', 'f', 'Exec')
show(compile, '1', 5, 'exec')
show(compile, '1', 'f', None)
show(compile, 'a b', 'f', 'exec')
show(compile, 'x = 1', 'f', 'eval')
show(eval, 'x', [])
show(eval, '1', {}, [])
show(exec, '1', {}, 5)
from collections import OrderedDict
show(exec, '1', OrderedDict())
show(eval, 5)
show(eval, '')
show(exec, 'def (')
show(eval, 'undefined_name')
show(eval, '1', None, None)
show(compile)
show(eval)
