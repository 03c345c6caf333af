# An exception escaping a module while it is imported: the traceback runs
# through the import statement into the module's own lines.
import storage
storage.remount("/", readonly=False)
with open("/lib/broken.py", "w") as f:
    f.write("def helper():\n    return {}['missing']\n\nvalue = helper()\n")


def load():
    import broken
    return broken


load()
