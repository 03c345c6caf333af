# A MemoryError nobody catches ends the program like any other exception.
def grow(n):
    return bytearray(n)


print(len(grow(1000)))
grow(100000000)
