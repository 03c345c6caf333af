# Properties, descriptors, __set_name__, and the attribute hooks
# __getattr__, __setattr__ and __delattr__.


class Temp:
    def __init__(self):
        self._c = 0

    @property
    def c(self):
        return self._c

    @c.setter
    def c(self, v):
        print("set c", v)
        self._c = v

    @c.deleter
    def c(self):
        print("del c")
        del self._c

    @property
    def f(self):
        return self._c * 9 // 5 + 32

    def _set_only(self, v):
        self._w = v

    w = property(None, _set_only)


t = Temp()
t.c = 100
print(t.c, t.f)
del t.c
try:
    t.c
except AttributeError as e:
    print("AttributeError:", e)
def store_f():
    t.f = 1


def delete_f():
    del t.f


def read_w():
    return t.w


for action in [store_f, delete_f, read_w]:
    try:
        action()
    except AttributeError as e:
        print("AttributeError:", e)
t.w = 5
print(t._w)
# Read from the class, a property is the property object.
print(type(Temp.c).__name__, Temp.c.fget(Temp()) if hasattr(Temp.c, "fget") else "no fget")


# A descriptor class: __get__, __set__, __delete__, __set_name__.
class Field:
    def __set_name__(self, owner, name):
        print("set_name", owner.__name__, name)
        self.slot = "_" + name

    def __get__(self, obj, objtype):
        return getattr(obj, self.slot, "unset")

    def __set__(self, obj, value):
        if value < 0:
            raise ValueError("negative")
        obj.__dict__  # a read-only view of the instance map
        setattr(obj, self.slot, value)

    def __delete__(self, obj):
        print("delete", self.slot)


class Point:
    x = Field()
    y = Field()


p = Point()
print(p.x)
p.x = 3
p.y = 4
print(p.x, p.y, sorted(p.__dict__.items()))
try:
    p.x = -1
except ValueError as e:
    print("ValueError:", e)
del p.y
print(p.y)


# __getattr__ only for names not found otherwise, never for the hook names.
class Dyn:
    real = "class attr"

    def __init__(self):
        self.mine = "instance attr"

    def __getattr__(self, name):
        return "dyn:" + name


d = Dyn()
print(d.real, d.mine, d.other)
for name in ["__getattr__", "__setattr__", "__delattr__", "__get__", "__set__", "__delete__", "__set_name__"]:
    print(name, hasattr(d, name))


# __setattr__ and __delattr__ hooks, reaching the map through object.
class Logged:
    def __setattr__(self, name, value):
        print("setattr", name, value)
        object.__setattr__(self, name, value * 2)

    def __delattr__(self, name):
        print("delattr", name)
        object.__delattr__(self, name)


lg = Logged()
lg.a = 5
print(lg.a)
del lg.a
try:
    del lg.a
except AttributeError as e:
    print("AttributeError:", e)
for bad in [lambda: object.__setattr__(lg, 1, 2), lambda: object.__delattr__(5, "a")]:
    try:
        bad()
    except TypeError as e:
        print("TypeError:", repr(str(e)))


# A hook added to a class after creation takes effect, unless the class
# already has subclasses.
class Late:
    pass


Late.p = property(lambda self: "late property")
print(Late().p)


class Parent:
    pass


class Child(Parent):
    pass


try:
    Parent.p = property(lambda self: 1)
except AttributeError as e:
    print("AttributeError:", e)
Parent.plain = 7
print(Child().plain)
