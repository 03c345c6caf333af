# print's separators and line ends, its stream check, and help's texts.

def show(f, *args, **kw):
    try:
        print('->', repr(f(*args, **kw)))
    except Exception as e:
        print(type(e).__name__ + ':', e)

print(1, 2, sep='-', end='!')
print()
print('a', b'b', 3.5, None, [1, 'x'], sep=', ')
print('no', 'space', sep='')
print('two lines', end='\n\n')
print('None means the default', 1, sep=None, end=None)
print(*range(5), sep=' < ')
print(end='')
print('é', 'ü', sep='·')
print('flushed', flush=True)
show(print, 1, sep=5)
show(print, 1, end=b'x')
show(print, 1, foo=1)
# The file must be a stream: None, or an object that only has a write method,
# is not one (CPython accepts both).
show(print, 1, file=None)
class Writer:
    def write(self, text):
        pass
show(print, 'x', file=Writer())
show(print, 'x', file=5)

# Files are streams: the text goes to them piece by piece, flush included.
import storage
storage.remount('/', readonly=False)
with open('/printed.txt', 'w') as f:
    print('a', 1, 2.5, sep='-', end='!\n', file=f)
    print('flushed', file=f, flush=True)
    print(file=f)
    print(*'xyz', sep='', end='', file=f)
print(repr(open('/printed.txt').read()))
with open('/printed.bin', 'wb') as f:
    print('binary', 'é', file=f)
print(open('/printed.bin', 'rb').read())
with open('/printed.txt') as f:
    show(print, 'x', file=f)


class Thing:
    def __str__(self):
        return 'Thing as str'
    def __repr__(self):
        return 'Thing as repr'
print(Thing(), [Thing()], repr(Thing()))

help()
help(5)
class Helped:
    value = 1
help(Helped)
import gc
help(gc)
