# A puzzle solver by backtracking: sudoku grids in a flat list, the empty
# cell with the fewest candidates first, candidates from row, column and box
# bit masks, the search's stack kept in a list; each solution checked.
try:
    N = int(input())  # rounds over the puzzles
except EOFError:
    N = 260

PUZZLES = [
    "53..7....6..195....98....6.8...6...34..8.3..17...2...6.6....28....419..5....8..79",
    "..9748...7.........2.1.9.....7...24..64.1.59..98...3.....8.3.2.........6...2759..",
    "1....7.9..3..2...8..96..5....53..9...1..8...26....4...3......1..4......7..7...3..",
    "...2...633....54.1..1..398........9....538....3........263..5..5.37....847...1...",
    ".2.6.8...58...97......4....37....5..6.......4..8....13....2......98...36...3.6.9.",
]

ROW = [i // 9 for i in range(81)]
COL = [i % 9 for i in range(81)]
BOX = [(i // 27) * 3 + (i % 9) // 3 for i in range(81)]
BITS = [1 << d for d in range(10)]


def solve(grid):
    rows = [0] * 9
    cols = [0] * 9
    boxes = [0] * 9
    empty = []
    for i, v in enumerate(grid):
        if v:
            b = BITS[v]
            rows[ROW[i]] |= b
            cols[COL[i]] |= b
            boxes[BOX[i]] |= b
        else:
            empty.append(i)
    # Depth-first without recursion (the board's Python stack is small):
    # tried[k] is the digit now placed at position k, 0 before the first.
    n = len(empty)
    tried = [0] * (n + 1)
    steps = 0
    k = 0
    while 0 <= k < n:
        if tried[k] == 0:
            # First visit: bring the most constrained cell to position k.
            best = k
            best_n = 10
            for j in range(k, n):
                i = empty[j]
                used = rows[ROW[i]] | cols[COL[i]] | boxes[BOX[i]]
                c = 0
                for d in range(1, 10):
                    if not used & BITS[d]:
                        c += 1
                if c < best_n:
                    best, best_n = j, c
                    if c <= 1:
                        break
            empty[k], empty[best] = empty[best], empty[k]
        i = empty[k]
        r, c, x = ROW[i], COL[i], BOX[i]
        d = tried[k]
        if d:
            b = ~BITS[d]
            rows[r] &= b
            cols[c] &= b
            boxes[x] &= b
            grid[i] = 0
        used = rows[r] | cols[c] | boxes[x]
        d += 1
        while d <= 9 and used & BITS[d]:
            d += 1
        if d <= 9:
            b = BITS[d]
            rows[r] |= b
            cols[c] |= b
            boxes[x] |= b
            grid[i] = d
            tried[k] = d
            steps += 1
            k += 1
        else:
            tried[k] = 0
            k -= 1
    return k == n, steps


def valid(grid):
    for unit in range(9):
        if len(set(grid[unit * 9:unit * 9 + 9])) != 9:
            return False
        if len(set(grid[unit::9])) != 9:
            return False
    return True


total = 0
for _ in range(N):
    for p in PUZZLES:
        grid = [0 if ch == "." else int(ch) for ch in p]
        ok, steps = solve(grid)
        total += steps + (1000 if ok and valid(grid) else 0)
        total += int("".join(str(d) for d in grid[:9]))
print("checksum", total)
