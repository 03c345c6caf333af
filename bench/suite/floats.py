# Floating point: a Mandelbrot grid and a small n-body integration. The
# checksum counts iterations and rounds positions, so it is stable in
# single and double precision alike.
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 12
for _round in range(REPEAT):
    def mandel(w, h, limit):
        total = 0
        for y in range(h):
            ci = y * 2.0 / h - 1.0
            for x in range(w):
                cr = x * 3.0 / w - 2.0
                zr = zi = 0.0
                n = 0
                while n < limit and zr * zr + zi * zi < 4.0:
                    zr, zi = zr * zr - zi * zi + cr, 2.0 * zr * zi + ci
                    n += 1
                total += n
        return total


    def nbody(steps):
        bodies = [[0.0, 0.0, 0.0, 0.0, 10.0], [1.0, 0.0, 0.0, 1.0, 0.1],
                  [-1.5, 0.0, 0.0, -0.8, 0.05], [0.0, 2.0, -0.7, 0.0, 0.02]]
        dt = 0.001
        for _ in range(steps):
            for i in range(len(bodies)):
                bi = bodies[i]
                for j in range(i + 1, len(bodies)):
                    bj = bodies[j]
                    dx = bi[0] - bj[0]
                    dy = bi[1] - bj[1]
                    d2 = dx * dx + dy * dy + 0.01
                    mag = dt / (d2 * d2 ** 0.5)
                    bi[2] -= dx * bj[4] * mag
                    bi[3] -= dy * bj[4] * mag
                    bj[2] += dx * bi[4] * mag
                    bj[3] += dy * bi[4] * mag
            for b in bodies:
                b[0] += dt * b[2]
                b[1] += dt * b[3]
        return sum(round(b[0]) + round(b[1]) for b in bodies)


    result = (mandel(120, 80, 100), nbody(8000))
print("checksum", *result)
