# A small expression language: a tokenizer, a recursive-descent parser
# building tuples, an evaluator with variables and functions, and error
# reporting with positions. Exercises strings, lists, dicts, recursion,
# exceptions and closures together, as a real program does.
class CalcError(Exception):
    def __init__(self, msg, pos):
        super().__init__(msg)
        self.pos = pos


def tokenize(src):
    tokens, i = [], 0
    while i < len(src):
        ch = src[i]
        if ch.isspace():
            i += 1
        elif ch.isdigit():
            j = i
            while j < len(src) and src[j].isdigit():
                j += 1
            tokens.append(('num', int(src[i:j]), i))
            i = j
        elif ch.isalpha() or ch == '_':
            j = i
            while j < len(src) and (src[j].isalpha() or src[j].isdigit() or src[j] == '_'):
                j += 1
            tokens.append(('name', src[i:j], i))
            i = j
        elif ch in '+-*/%^(),=':
            tokens.append(('op', ch, i))
            i += 1
        else:
            raise CalcError('unexpected %r' % ch, i)
    tokens.append(('end', None, len(src)))
    return tokens


class Parser:
    def __init__(self, tokens):
        self.tokens = tokens
        self.k = 0

    def peek(self):
        return self.tokens[self.k]

    def take(self, kind=None, value=None):
        tok = self.tokens[self.k]
        if (kind and tok[0] != kind) or (value and tok[1] != value):
            raise CalcError('expected %s' % (value or kind), tok[2])
        self.k += 1
        return tok

    def statement(self):
        if self.peek()[0] == 'name' and self.tokens[self.k + 1][1] == '=':
            name = self.take('name')[1]
            self.take('op', '=')
            return ('set', name, self.expr())
        return self.expr()

    def expr(self):
        node = self.term()
        while self.peek()[1] in ('+', '-'):
            op = self.take()[1]
            node = (op, node, self.term())
        return node

    def term(self):
        node = self.power()
        while self.peek()[1] in ('*', '/', '%'):
            op = self.take()[1]
            node = (op, node, self.power())
        return node

    def power(self):
        base = self.unary()
        if self.peek()[1] == '^':
            self.take()
            return ('^', base, self.power())
        return base

    def unary(self):
        if self.peek()[1] == '-':
            self.take()
            return ('neg', self.unary())
        return self.atom()

    def atom(self):
        kind, value, pos = self.peek()
        if kind == 'num':
            self.take()
            return ('num', value)
        if kind == 'name':
            self.take()
            if self.peek()[1] == '(':
                self.take()
                args = []
                if self.peek()[1] != ')':
                    args.append(self.expr())
                    while self.peek()[1] == ',':
                        self.take()
                        args.append(self.expr())
                self.take('op', ')')
                return ('call', value, args)
            return ('var', value)
        if value == '(':
            self.take()
            node = self.expr()
            self.take('op', ')')
            return node
        raise CalcError('unexpected %s' % (value if value is not None else 'end'), pos)


def make_env():
    env = {'answer': 42}
    funcs = {'max': max, 'min': min, 'abs': abs, 'sum': lambda *a: sum(a), 'fact': None}

    def fact(n):
        r = 1
        for k in range(2, n + 1):
            r *= k
        return r
    funcs['fact'] = fact
    return env, funcs


def evaluate(node, env, funcs):
    op = node[0]
    if op == 'num':
        return node[1]
    if op == 'var':
        if node[1] not in env:
            raise CalcError('unknown variable ' + node[1], -1)
        return env[node[1]]
    if op == 'set':
        env[node[1]] = evaluate(node[2], env, funcs)
        return env[node[1]]
    if op == 'neg':
        return -evaluate(node[1], env, funcs)
    if op == 'call':
        args = [evaluate(a, env, funcs) for a in node[2]]
        if node[1] not in funcs:
            raise CalcError('unknown function ' + node[1], -1)
        return funcs[node[1]](*args)
    left, right = evaluate(node[1], env, funcs), evaluate(node[2], env, funcs)
    if op == '+':
        return left + right
    if op == '-':
        return left - right
    if op == '*':
        return left * right
    if op == '/':
        return left // right
    if op == '%':
        return left % right
    return left ** right


env, funcs = make_env()
program = ['1 + 2 * 3', '(1 + 2) * 3', '2 ^ 3 ^ 2', '-2 ^ 2', 'x = 7', 'y = x * x - 1', 'y / 4', 'y % 5',
           'max(x, y, 3) - min(1, -x)', 'fact(25)', 'sum(1, 2, 3, fact(3))', 'answer + z', '3 +', '4 $ 4',
           'nope(1)', '10 / (5 - 5)', 'abs(-2 ^ 61) + 1', '((((1))))', 'x = x + 1', 'x']
for line in program:
    try:
        tree = Parser(tokenize(line)).statement()
        print('%-26s = %s' % (line, evaluate(tree, env, funcs)))
    except CalcError as e:
        print('%-26s ! %s%s' % (line, e.args[0], '' if e.pos < 0 else ' at %d' % e.pos))
    except ZeroDivisionError:
        print('%-26s ! division by zero' % line)
print(sorted(env.items()))
print(Parser(tokenize('a = max(1, b * -2)')).statement())
