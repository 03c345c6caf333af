# A constraint solver: variables with domains, binary constraints kept as
# functions, arc consistency before the search and forward checking during
# it, the variable with the smallest domain first. It colours generated
# graphs and solves word sums (SEND + MORE = MONEY and others).
try:
    N = int(input())  # rounds
except EOFError:
    N = 4


class Problem:
    def __init__(self):
        self.names = []  # the variables in the order they were made
        self.domains = {}
        self.arcs = {}
        self.nodes = 0

    def variable(self, name, values):
        self.names.append(name)
        self.domains[name] = list(values)
        self.arcs[name] = []

    def constrain(self, a, b, ok):
        self.arcs[a].append((b, ok))
        self.arcs[b].append((a, lambda y, x: ok(x, y)))

    def revise(self, doms, a, b, ok):
        keep = [x for x in doms[a] if any(ok(x, y) for y in doms[b])]
        if len(keep) != len(doms[a]):
            doms[a] = keep
            return True
        return False

    def arc_consistent(self, doms):
        queue = [(a, b, ok) for a in self.names for b, ok in self.arcs[a]]
        while queue:
            a, b, ok = queue.pop()
            if self.revise(doms, a, b, ok):
                if not doms[a]:
                    return False
                for c, ok2 in self.arcs[a]:
                    if c != b:
                        queue.append((c, a, ok2))
        return True

    def solve(self, extra=None):
        doms = {k: v[:] for k, v in self.domains.items()}
        if not self.arc_consistent(doms):
            return None
        return self.search(doms, extra)

    def search(self, doms, extra):
        # Depth-first with forward checking, its frames kept in a list (the
        # board's Python stack is small): [variable, next value's index,
        # the domains its value pruned].
        assigned = {}

        def choose():
            return min((v for v in self.names if v not in assigned), key=lambda v: len(doms[v]))

        stack = [[choose(), 0, None]]
        self.nodes += 1
        while stack:
            frame = stack[-1]
            var = frame[0]
            if frame[2] is not None:
                for other, before in frame[2].items():
                    doms[other] = before
                del assigned[var]
                frame[2] = None
            values = doms[var]
            if frame[1] >= len(values):
                stack.pop()
                continue
            x = values[frame[1]]
            frame[1] += 1
            pruned = {}
            ok = True
            for other, check in self.arcs[var]:
                if other in assigned:
                    continue
                before = doms[other]
                after = [y for y in before if check(x, y)]
                if len(after) != len(before):
                    pruned[other] = before
                    doms[other] = after
                if not after:
                    ok = False
                    break
            assigned[var] = x
            frame[2] = pruned
            if not ok:
                continue
            self.nodes += 1
            if len(assigned) == len(self.names):
                if extra is None or extra(assigned):
                    return dict(assigned)
                continue
            stack.append([choose(), 0, None])
        return None


def colouring(n, colours, seed):
    p = Problem()
    for i in range(n):
        p.variable("v%d" % i, range(colours))
    for i in range(n):
        for step in (1, 3, 7):
            j = (i * seed + step) % n
            if j != i:
                p.constrain("v%d" % i, "v%d" % j, lambda x, y: x != y)
    return p


def word_sum(a, b, c):
    letters = sorted(set(a + b + c))
    p = Problem()
    for ch in letters:
        lead = ch in (a[0], b[0], c[0])
        p.variable(ch, range(1 if lead else 0, 10))
    for i, x in enumerate(letters):
        for y in letters[i + 1:]:
            p.constrain(x, y, lambda u, v: u != v)

    def value(w, s):
        n = 0
        for ch in w:
            n = n * 10 + s[ch]
        return n

    return p, lambda s: value(a, s) + value(b, s) == value(c, s)


total = 0
for rnd in range(N):
    for n, seed in ((30, 7), (40, 11), (36, 5)):
        p = colouring(n, 3 + rnd % 2, seed)
        sol = p.solve()
        total += p.nodes + (sum(sol.values()) if sol else -1)
    for a, b, c in (("SEND", "MORE", "MONEY"), ("TWO", "TWO", "FOUR"), ("BASE", "BALL", "GAMES"))[rnd % 3:rnd % 3 + 1]:
        p, extra = word_sum(a, b, c)
        sol = p.solve(extra)
        total += p.nodes % 1000 + (sum(sol[ch] * (i + 1) for i, ch in enumerate(sorted(sol))) if sol else -1)
print("checksum", total)
