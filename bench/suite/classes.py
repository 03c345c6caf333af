# Attribute-heavy class code: a small simulation of bodies with properties,
# inheritance and overridden methods, counters kept in instance and class
# attributes, callbacks held in closures, and __slots__ records.
try:
    N = int(input())  # steps
except EOFError:
    N = 60000


class Body:
    created = 0

    def __init__(self, x, y, vx, vy, mass):
        self.x = x
        self.y = y
        self.vx = vx
        self.vy = vy
        self.mass = mass
        self.bounces = 0
        Body.created += 1

    @property
    def momentum(self):
        return self.mass * (abs(self.vx) + abs(self.vy))

    def move(self, width, height):
        self.x += self.vx
        self.y += self.vy
        if self.x < 0 or self.x > width:
            self.vx = -self.vx
            self.bounces += 1
        if self.y < 0 or self.y > height:
            self.vy = -self.vy
            self.bounces += 1


class Heavy(Body):
    def move(self, width, height):
        super().move(width, height)
        self.vy += 1 if self.y < height // 2 else -1


class Event:
    __slots__ = ("kind", "who", "at")

    def __init__(self, kind, who, at):
        self.kind = kind
        self.who = who
        self.at = at


def make_counter(label):
    counts = {"n": 0}

    def bump(by=1):
        counts["n"] += by
        return counts["n"]

    def read():
        return label, counts["n"]

    return bump, read


seed = 3
bodies = []
for i in range(60):
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    cls = Heavy if i % 4 == 0 else Body
    bodies.append(cls(seed % 1000, (seed >> 10) % 800, seed % 7 - 3, (seed >> 3) % 9 - 4, 1 + i % 5))
bump, read = make_counter("bounces")
events = []
for step in range(N):
    for b in bodies:
        before = b.bounces
        b.move(1000, 800)
        if b.bounces != before:
            bump(b.bounces - before)
            if len(events) < 400:
                events.append(Event("bounce", b, step))
    if step % 100 == 0:
        total_m = 0
        for b in bodies:
            total_m += b.momentum
        bump(total_m % 7)
label, n = read()
kinds = sum(1 for e in events if e.kind == "bounce" and isinstance(e.who, Heavy))
print("checksum", n, kinds, Body.created, sum(b.bounces for b in bodies), sum(b.x + b.y for b in bodies))
