# super() without arguments inside methods: the method-call form, the plain
# call whose result is used later, attribute loads through it, and a
# comprehension or lambda inside a method (where super() is the plain
# builtin, given its arguments).


class Base:
    def __init__(self, v):
        self.v = v

    def f(self, x):
        return "Base.f(%d)" % x

    def g(self):
        return "Base.g"

    tag = "base-tag"


class Child(Base):
    def __init__(self, v):
        super().__init__(v * 10)

    def f(self, x):
        return "Child.f+" + super().f(x + 1)

    def g(self):
        s = super()
        return "Child.g+" + s.g()

    def h(self):
        return super().tag, super().f(1).upper()

    def via_lambda(self):
        return (lambda: super(Child, self).g())()


c = Child(4)
print(c.v)
print(c.f(1))
print(c.g())
print(c.h())
print(c.via_lambda())
