# Exceptions as control flow: raising and catching in loops, user
# exception classes, finally blocks and look-before-you-leap against
# ask-forgiveness lookups.
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 7
for _round in range(REPEAT):
    class Stop(Exception):
        def __init__(self, value):
            super().__init__(value)
            self.value = value


    def find(d, key):
        try:
            return d[key]
        except KeyError:
            return -1


    def parse(s):
        try:
            return int(s)
        except ValueError:
            return 0


    def deep(n):
        if n == 0:
            raise Stop(7)
        try:
            return deep(n - 1)
        finally:
            pass


    d = {i: i * 2 for i in range(0, 200, 2)}
    total = 0
    for i in range(100000):
        total += find(d, i % 200)
        total += parse("12" if i % 3 else "x")
        try:
            if i % 5 == 0:
                raise Stop(i)
            total += 1
        except Stop as e:
            total += e.value & 7
    for i in range(10000):
        try:
            deep(10)
        except Stop as e:
            total += e.value
print("checksum", total)
