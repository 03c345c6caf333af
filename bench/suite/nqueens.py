# N-queens: every placement of n queens on an n-by-n board, by backtracking
# over rows with sets of the taken columns and diagonals; then the
# solutions' symmetry classes, each solution rotated and mirrored.
try:
    N = int(input())  # the board size (the checksum runs take a small one)
except EOFError:
    N = 12


def solve(n):
    cols = set()
    diag1 = set()
    diag2 = set()
    placed = []
    found = [0, None]
    classes = set()

    def place(row):
        if row == n:
            sol = tuple(placed)
            found[0] += 1
            if found[0] == 7:
                found[1] = sol
            classes.add(min(variants(sol, n)))
            return
        for c in range(n):
            if c in cols or (row + c) in diag1 or (row - c) in diag2:
                continue
            cols.add(c)
            diag1.add(row + c)
            diag2.add(row - c)
            placed.append(c)
            place(row + 1)
            placed.pop()
            cols.remove(c)
            diag1.remove(row + c)
            diag2.remove(row - c)

    place(0)
    return found[0], found[1], len(classes)


def variants(sol, n):
    # The eight images of a solution under the board's symmetries.
    out = []
    cur = sol
    for _ in range(4):
        rot = [0] * n
        for r, c in enumerate(cur):
            rot[c] = n - 1 - r
        cur = tuple(rot)
        out.append(cur)
        out.append(tuple(n - 1 - c for c in cur))
    return out


total = 0
for n in range(4, N + 1):
    count, seventh, classes = solve(n)
    total += count * 1000 + classes
    total += sum(seventh) if seventh else 0
print("checksum", total)
