# Closures capture variables, not values; loops share one cell per scope.
fs = []
for i in range(3):
    fs.append(lambda: i)
print([f() for f in fs])

fs = [lambda i=i: i for i in range(3)]
print([f() for f in fs])

def make_counter():
    count = 0
    def inc(step=1):
        nonlocal count
        count += step
        return count
    return inc

c1 = make_counter()
c2 = make_counter()
c1(); c1(5)
print(c1(), c2())

def outer():
    x = "outer"
    def middle():
        def inner():
            return x
        return inner
    return middle()()

print(outer())

def adders():
    return [lambda y, k=k: y + k for k in range(4)]

print([a(10) for a in adders()])

x = "global"
def reads_global():
    return x
def shadows():
    x = "local"
    return x
def writes_global():
    global x
    x = "changed"
print(reads_global(), shadows(), x)
writes_global()
print(x)

def cell_after_def():
    def get():
        return v
    v = 42
    return get()
print(cell_after_def())
