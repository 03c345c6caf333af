# Loads through super() read properties and descriptors of the bases as the
# instance would, in every form of the call.
class Desc:
    def __get__(self, obj, owner):
        return ('desc', type(obj).__name__, owner.__name__)
class A:
    d = Desc()
    @property
    def p(self): return 'A.p of ' + type(self).__name__
    @property
    def q(self): return lambda x: x * 2
    def m(self): return 'A.m'
    @staticmethod
    def s(x): return ('static', x)
    @classmethod
    def c(cls): return ('class', cls.__name__)
    val = 7
class B(A):
    @property
    def p(self): return 'B.p+' + super().p
    d = 'shadow'
    def m(self): return 'B.m+' + super().m()
    def f(self):
        sp = super()
        return [super().p, super().d, super().q(21), super().m(), super().s(1), super().c(), super().val,
                sp.p, sp.d, sp.m(), sp.s(2), sp.c(), sp.val, super(B, self).p]
    @classmethod
    def cm(cls):
        return [super().c(), super().s(3), super().val]
b = B()
print(b.p, b.d, b.m())
print(b.f())
print(B.cm())
class C(B):
    def g(self):
        return super().p, super(B, self).p, super().d
print(C().g())
try:
    class E(A):
        @property
        def r(self): return super().nope
    E().r
except AttributeError as e:
    print('AttributeError')
class W:
    @property
    def w(self): return 1
class X(W):
    def w2(self): return super().w + 1
print(X().w2())
