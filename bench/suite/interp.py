# A small interpreter written in Python: a tokenizer, a recursive-descent
# parser to tuples and a tree-walking evaluator for arithmetic programs.
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 12
for _round in range(REPEAT):
    def tokenize(src):
        toks = []
        i = 0
        while i < len(src):
            c = src[i]
            if c.isdigit():
                j = i
                while j < len(src) and src[j].isdigit():
                    j += 1
                toks.append(("num", int(src[i:j])))
                i = j
            elif c.isalpha():
                j = i
                while j < len(src) and src[j].isalpha():
                    j += 1
                toks.append(("name", src[i:j]))
                i = j
            elif c in "+-*/()=;%":
                toks.append(("op", c))
                i += 1
            else:
                i += 1
        return toks


    class Parser:
        def __init__(self, toks):
            self.toks = toks
            self.pos = 0

        def peek(self):
            return self.toks[self.pos] if self.pos < len(self.toks) else ("end", None)

        def take(self):
            t = self.peek()
            self.pos += 1
            return t

        def program(self):
            stmts = []
            while self.peek()[0] != "end":
                name = self.take()[1]
                self.take()
                stmts.append((name, self.expr()))
                self.take()
            return stmts

        def expr(self):
            node = self.term()
            while self.peek() in (("op", "+"), ("op", "-")):
                op = self.take()[1]
                node = (op, node, self.term())
            return node

        def term(self):
            node = self.atom()
            while self.peek() in (("op", "*"), ("op", "/"), ("op", "%")):
                op = self.take()[1]
                node = (op, node, self.atom())
            return node

        def atom(self):
            kind, val = self.take()
            if kind == "op" and val == "(":
                node = self.expr()
                self.take()
                return node
            return (kind, val)


    def evaluate(node, env):
        kind = node[0]
        if kind == "num":
            return node[1]
        if kind == "name":
            return env.get(node[1], 0)
        a = evaluate(node[1], env)
        b = evaluate(node[2], env)
        if kind == "+":
            return a + b
        if kind == "-":
            return a - b
        if kind == "*":
            return a * b
        if kind == "%":
            return a % b if b else 0
        return a // b if b else 0


    src = ("a = 1; b = 2; c = (a + b) * 3 - 4 % 3; d = c * c / (a + 1); "
           "e = d - (c + b) * (a + 2); f = (e % 97) + d / 3; ")
    prog = Parser(tokenize(src * 4)).program()
    total = 0
    for rnd in range(4000):
        env = {"a": rnd}
        for name, e in prog:
            env[name] = evaluate(e, env) & 0xFFFFFF
        total = (total + env["f"] + env["e"]) & 0xFFFFFFF
print("checksum", total)
