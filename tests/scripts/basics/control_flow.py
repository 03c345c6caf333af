# if/elif/else, while/for with break, continue and else, nested loops.
def classify(n):
    if n < 0:
        return "neg"
    elif n == 0:
        return "zero"
    elif n < 10:
        return "small"
    else:
        return "big"

print([classify(n) for n in (-5, 0, 3, 42)])

i = 0
while i < 10:
    i += 1
    if i % 2:
        continue
    if i > 6:
        break
    print("even", i)
else:
    print("not reached")

for n in range(2, 20):
    for d in range(2, n):
        if n % d == 0:
            break
    else:
        print("prime", n)

for i in range(10, 0, -3):
    print(i, end=" ")
print()
for i in range(0):
    print("never")
else:
    print("empty loop else")

x = 5
while x:
    x -= 1
print("x", x)

# Loop variables survive the loop.
for k in range(3):
    pass
print("k", k)

# Conditional expressions and chained comparisons.
for v in (1, 5, 10):
    print(v, "in" if 2 < v < 8 else "out", 1 < v <= 5 < 100)

# Short circuits return the deciding operand.
print(0 or "a", "" and "b", None or 0 or [], 3 and 4)
