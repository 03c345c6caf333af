# An exception nobody catches ends the program: its traceback (outermost
# frame first) and the exception are printed, and the exit status is 1.
print("before")


def parse(text):
    return int(text)


def load(items):
    return [parse(t) for t in items]


def main():
    print(load(["1", "2"]))
    load(["3", "x"])
    print("not reached")


main()
