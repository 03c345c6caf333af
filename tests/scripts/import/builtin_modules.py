# Built-in modules: both tables, the usys alias, never in sys.modules.
import sys
import gc, builtins, errno, ombrel
import usys
print(usys is sys, sys.modules)
print(gc, errno, ombrel.const(3))
import sys as s2, gc as g2
print(s2 is sys, g2 is gc)
from sys import platform, byteorder
print(platform, byteorder)
from errno import ENOENT, errorcode
print(ENOENT, errorcode[ENOENT])
from errno import *
print(EIO, EEXIST)

# Read-only namespaces: builtins takes stores into its override.
try:
    gc.extra = 1
except AttributeError as e:
    print('AttributeError', e)
builtins.answer = 42
print(answer, builtins.answer)
print(gc.__dict__ is gc.__dict__, type(gc.__dict__))

# __main__ is the program's own namespace.
import __main__
marker = 'main'
print(__main__.marker, __main__.__name__, __name__)

# Errors of the search.
for name in ('nosuchmodule', 'gc.sub', 'sys.path'):
    try:
        __import__(name)
    except ImportError as e:
        print('ImportError', e)
try:
    from gc import nosuchname
except ImportError as e:
    print('ImportError', e)
try:
    from . import anything
except ImportError as e:
    print('ImportError', e)
for args in (('',), ('gc', None, None, None, -1)):
    try:
        __import__(*args)
    except ValueError as e:
        print('ValueError', e.args)
try:
    __import__('x', 1, None, None, 1)
except TypeError as e:
    print('TypeError', e.args)

# With an empty sys.path only built-ins are found.
sys.path = []
import gc
print(gc, sys.path)
try:
    import missing
except ImportError as e:
    print('ImportError', e)
