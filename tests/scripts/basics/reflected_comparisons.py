# An ordering the left operand cannot make is asked of the right operand,
# mirrored (5 < x is x > 5); a bool on the left of such an object reaches
# it as a bool; != goes first to a type that defines it.
class Probe:
    def __init__(self, v):
        self.v = v

    def __lt__(self, o):
        return "%r.__lt__(%r)" % (self.v, o)

    def __gt__(self, o):
        return "%r.__gt__(%r)" % (self.v, o)

    def __le__(self, o):
        return "%r.__le__(%r)" % (self.v, o)

    def __ge__(self, o):
        return "%r.__ge__(%r)" % (self.v, o)

    def __radd__(self, o):
        return "radd(%r)" % (o,)


p = Probe("p")
for expr in ("5 < p", "5 > p", "5 <= p", "5 >= p", "1.5 < p", "'s' > p", "None <= p", "True + p", "p < 1"):
    print(expr, "->", eval(expr))
for expr in ("5 < object()", "object() >= 1.5", "[] < {}"):
    try:
        eval(expr)
    except TypeError as e:
        print(expr, "->", e)
# Mirrored comparisons between plain values are unchanged.
print(2 < 3.5, 3.5 > 2, "a" < "b", (1, 2) < (1, 3), True < 2, 2 > True, False == 0, True != 1)


class F(float):
    pass


class L(list):
    pass


print(True + F(1.5), True * L([7]), False * "ab", True + 2, True - 0.5)
