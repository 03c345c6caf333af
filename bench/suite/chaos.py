# A chaos game: points jump halfway (or by another ratio) toward randomly
# chosen corners of a polygon, drawing its fractal; the points are counted
# on a coarse grid and averaged. A seeded generator of our own drives it.
try:
    N = int(input())
except EOFError:
    N = 3000000

seed = 2024


def rand():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed >> 8


class Game:
    def __init__(self, corners, ratio):
        self.corners = corners
        self.ratio = ratio
        self.x = 0.5
        self.y = 0.5
        self.sum_x = 0.0
        self.sum_y = 0.0
        self.grid = [0] * 64

    def step(self):
        cx, cy = self.corners[rand() % len(self.corners)]
        r = self.ratio
        self.x += (cx - self.x) * r
        self.y += (cy - self.y) * r
        self.sum_x += self.x
        self.sum_y += self.y
        # Cells of an 8 by 8 grid, away from the fractal's exact edges.
        self.grid[int(self.x * 7.999) * 8 + int(self.y * 7.999)] += 1


total = 0
means = []
shapes = [([(0.0, 0.0), (1.0, 0.0), (0.5, 0.866)], 0.5),
          ([(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0), (0.5, 0.5)], 0.6),
          ([(0.5, 0.0), (1.0, 0.4), (0.8, 1.0), (0.2, 1.0), (0.0, 0.4)], 0.62)]
for corners, ratio in shapes:
    g = Game(corners, ratio)
    for _ in range(N // len(shapes)):
        g.step()
    empty = sum(1 for c in g.grid if c == 0)
    means.append("%.2f,%.2f" % (g.sum_x / (N // len(shapes)), g.sum_y / (N // len(shapes))))
    total += empty
print("checksum", total, " ".join(means))
