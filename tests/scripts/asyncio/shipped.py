# asyncio ships inside the firmware: it imports on a fresh board with an
# empty drive, its submodules load when first used, and a package of the
# same name on the drive takes its place (as files do for the extensible
# built-in modules).
import os
import storage
import sys

print(sorted(os.listdir("/lib")) if "lib" in os.listdir("/") else "no /lib")
import asyncio
print(asyncio.__file__, "asyncio.event" in sys.modules)
print(asyncio.Event.__name__, "asyncio.event" in sys.modules, asyncio.run.__name__)
try:
    asyncio.no_such_name
except AttributeError as e:
    print("AttributeError", e)

storage.remount("/", readonly=False)
if "lib" not in os.listdir("/"):
    os.mkdir("/lib")
with open("/lib/asyncio.py", "w") as f:
    f.write("mine = True\n")
for k in [k for k in sys.modules if k == "asyncio" or k.startswith("asyncio.")]:
    del sys.modules[k]
import asyncio
print(asyncio.__file__, asyncio.mine)
