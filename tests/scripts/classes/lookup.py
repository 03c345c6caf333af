# Attribute lookup through the bases: depth-first, left to right, object
# never searched; super() in its forms; class attributes and type().


class A:
    name = "A"

    def who(self):
        return "A.who"

    def chain(self):
        return ["A"]


class B(A):
    def chain(self):
        return ["B"] + super().chain()


class C(A):
    name = "C"

    def who(self):
        return "C.who"

    def chain(self):
        return ["C"] + super().chain()


class D(B, C):
    def chain(self):
        return ["D"] + super().chain()


# A name defined in A and C resolves to A's: B's branch is searched to the end first.
print(D.name, D().who())
print(D().chain())
print(isinstance(D(), C), issubclass(D, A), issubclass(D, (int, C)), issubclass(A, D))
print(isinstance(1, object), issubclass(D, object), isinstance([], (int, list)))


# Instance attributes shadow class attributes; class attributes are shared.
class Counter:
    total = 0

    def __init__(self):
        Counter.total += 1
        self.mine = Counter.total


c1, c2 = Counter(), Counter()
print(c1.mine, c2.mine, c1.total, Counter.total)
c1.total = 99
print(c1.total, c2.total, Counter.total)
print(sorted(c1.__dict__.items()))


# Static and class methods, from the class and from an instance.
class S:
    @staticmethod
    def s(a):
        return a + 1

    @classmethod
    def c(cls, a):
        return (cls.__name__, a)


class T(S):
    @classmethod
    def c(cls, a):
        return ("T",) + super().c(a)


print(S.s(1), S().s(2), S.c(3), S().c(4), T.c(5), T().c(6))


# __new__ and __init__.
class N:
    def __new__(cls, x):
        print("new", cls.__name__, x)
        if x < 0:
            return "not an N"
        return super().__new__(cls)

    def __init__(self, x):
        print("init", x)
        self.x = x


print(N(1).x)
print(N(-1))


class Bad:
    def __init__(self):
        return 5


try:
    Bad()
except TypeError as e:
    print(e)


# super() with explicit arguments, and its errors.
class P:
    def f(self):
        return "P"


class Q(P):
    def f(self):
        return "Q" + super(Q, self).f()


q = Q()
print(q.f(), super(Q, q).f())
print(str(super(Q, q)).startswith("<super: <class 'Q'>, <Q object at "))
for args in [(1, q), (P, 1), (Q,)]:
    try:
        super(*args)
    except TypeError as e:
        print("TypeError", repr(str(e)))


# Class objects: __name__, __bases__, __dict__, stores.
print(D.__name__, D.__bases__, A.__bases__, object.__bases__)
print(sorted(k for k in S.__dict__ if not k.startswith("__")))
A.added = "late"
print(D.added, D().added)
del A.added
print(hasattr(D, "added"))

# type() with one and three arguments.
X = type("X", (A,), {"v": 3, "m": lambda self: self.v * 2})
print(type(X()).__name__, X().m(), X.name, type(X) is type, type(5) is int)
for make in [lambda: type(), lambda: type(1, 2), lambda: type("Y", (list, dict), {}),
             lambda: type("Z", (type(len),), {}), lambda: type(None)(),
             lambda: object(1), lambda: object.__new__(5), lambda: object.__setattr__(5, "a", 1),
             lambda: issubclass(1, int), lambda: issubclass(int, 1), lambda: staticmethod()]:
    try:
        make()
    except TypeError as e:
        print("TypeError:", e)

# __dict__ is a read-only copy: later changes to the object (growing its
# table) leave it intact.
c = Counter()
view = c.__dict__
for i in range(20):
    setattr(c, "n%d" % i, i)
noise = [str(i) * 3 for i in range(200)]
print(view, len(c.__dict__))
class_view = S.__dict__
for i in range(20):
    setattr(S, "c%d" % i, i)
noise = [str(i) * 3 for i in range(200)]
print(sorted(k for k in class_view if not k.startswith("__")), len(S.__dict__) > len(class_view))
try:
    view["x"] = 1
except TypeError:
    print("read-only")
