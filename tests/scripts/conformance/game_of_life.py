# Conway's game of life on a small torus: lists of lists, neighbour counts
# with modular indexing, sets of live cells as an alternative, and a
# textual display; both representations must agree generation by
# generation.
W, H = 8, 6
glider = {(1, 0), (2, 1), (0, 2), (1, 2), (2, 2)}


def grid_from(cells):
    g = [[0] * W for _ in range(H)]
    for x, y in cells:
        g[y][x] = 1
    return g


def step_grid(g):
    new = [[0] * W for _ in range(H)]
    for y in range(H):
        for x in range(W):
            n = sum(g[(y + dy) % H][(x + dx) % W] for dy in (-1, 0, 1) for dx in (-1, 0, 1) if dx or dy)
            new[y][x] = 1 if n == 3 or (n == 2 and g[y][x]) else 0
    return new


def step_set(cells):
    counts = {}
    for x, y in cells:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                if dx or dy:
                    key = ((x + dx) % W, (y + dy) % H)
                    counts[key] = counts.get(key, 0) + 1
    return {c for c, n in counts.items() if n == 3 or (n == 2 and c in cells)}


def show(g):
    return '\n'.join(''.join('#' if v else '.' for v in row) for row in g)


g, cells = grid_from(glider), set(glider)
for gen in range(5):
    print('generation', gen, 'live', len(cells))
    print(show(g))
    assert grid_from(cells) == g
    g, cells = step_grid(g), step_set(cells)
blinker = {(3, 2), (4, 2), (5, 2)}
states = [sorted(blinker)]
for _ in range(3):
    blinker = step_set(blinker)
    states.append(sorted(blinker))
print(states[0] == states[2], states[1] == states[3], states[1])
population = [len(cells)]
for _ in range(20):
    cells = step_set(cells)
    population.append(len(cells))
print(population, min(x for x, y in cells), max(y for x, y in cells))
