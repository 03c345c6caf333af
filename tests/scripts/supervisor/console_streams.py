# sys.stdin, sys.stdout and sys.stderr: the console's text streams.
import sys

print(sys.stdin, sys.stdout, sys.stderr)
n = sys.stdout.write("out\nline\r\n")
print(n)
sys.stderr.write("err\n")
print("to stdout", file=sys.stdout)
print("to stderr", file=sys.stderr)
with sys.stdout as s:
    print(s is sys.stdout)
print(sys.stdout.close() is sys.stdout)
sys.stdout.write("still open\n")
for f, args in ((sys.stdin.write, ("x",)), (sys.stdout.read, (1,)), (sys.stderr.readline, ())):
    try:
        f(*args)
    except OSError as e:
        print("OSError", e.errno)
