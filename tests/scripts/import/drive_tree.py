# A package tree of fifty modules written to the drive and imported from
# /lib: nested packages, relative imports in __init__, a source file beside a
# compiled file of the same name, a module that fails while loading.
import os, storage, sys
storage.remount("/", readonly=False)
os.mkdir("/lib/tree")
for i in range(10):
    d = "/lib/tree/p%d" % i
    os.mkdir(d)
    with open(d + "/__init__.py", "w") as f:
        f.write("from . import m0\nNAME = 'p%d'\n" % i)
    for j in range(5):
        with open("%s/m%d.py" % (d, j), "w") as f:
            f.write("VALUE = %d\ndef f():\n    return VALUE * 2\n" % (i * 10 + j))
with open("/lib/tree/__init__.py", "w") as f:
    f.write("")
with open("/lib/both.py", "w") as f:
    f.write("KIND = 'source'\n")
with open("/lib/both.vxy", "w") as f:
    f.write("not a compiled file")
with open("/lib/bad.py", "w") as f:
    f.write("x = 1\nraise ValueError('in module')\n")
total = 0
import tree.p3.m4
print(tree.p3.m4.f(), tree.p3.NAME, tree.p3.m0.VALUE)
for i in range(10):
    for j in range(5):
        m = __import__("tree.p%d.m%d" % (i, j), None, None, ["f"])
        total += m.f()
print(total, len([k for k in sys.modules if k.startswith("tree")]))
import both
print(both.KIND)
try:
    import bad
except ValueError as e:
    print("bad:", e, "bad" in sys.modules)
from tree.p1 import m2
print(m2.VALUE)
try:
    import tree.nothing
except ImportError as e:
    print(e)
