# Deeply nested source compiled on the board's own machine stack: on every
# path where the compiler recurses over the tree, deep nesting ends in an
# exception (or, where the stack is deep enough, compiles), never in a crash,
# and the board carries on.


def attempt(name, src):
    try:
        compile(src, "deep", "exec")
        outcome = "compiled"
    except RuntimeError as e:
        outcome = "recursion" if str(e) == "maximum recursion depth exceeded" else "other"
    except MemoryError:
        outcome = "memory"
    print(name, "ok" if outcome != "other" else outcome)


n = 1200
attempt("lists", "x = " + "[" * n + "y" + "]" * n)
attempt("unary", "x = " + "-" * n + "y")
attempt("calls", "x = " + "f(" * n + ")" * n)
attempt("conditions", "if " + "(a and " * n + "b" + ")" * n + ":\n    pass")
attempt("targets", "[" * n + "a" + "]" * n + " = 1")
attempt("deletes", "del " + "(" * n + "a" + ", b)" * n)
attempt("with items", "with " + "a, " * n + "a:\n    pass")
attempt("for clauses", "x = [1 " + "for a in b " * n + "]")
attempt("blocks", "".join("    " * i + "if x:\n" for i in range(300)) + "    " * 300 + "pass\n")
print("still running:", sum([1, 2, 3]))
