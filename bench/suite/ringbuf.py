# A board's sampling loop: readings from several sensors go into ring
# buffers of fixed size; each new reading updates a running sum, the moving
# average, the minimum and maximum of the window and an alarm with
# hysteresis; every so often a summary line is built.
try:
    N = int(input())  # readings per sensor
except EOFError:
    N = 600000

seed = 99


def reading(base, spread):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return base + (seed >> 10) % spread - spread // 2


class Ring:
    def __init__(self, size):
        self.buf = [0] * size
        self.size = size
        self.head = 0
        self.count = 0
        self.total = 0

    def push(self, value):
        if self.count == self.size:
            self.total -= self.buf[self.head]
        else:
            self.count += 1
        self.buf[self.head] = value
        self.total += value
        self.head = (self.head + 1) % self.size

    def mean(self):
        return self.total // self.count

    def window(self):
        if self.count < self.size:
            return self.buf[:self.count]
        return self.buf[self.head:] + self.buf[:self.head]


class Sensor:
    def __init__(self, name, base, spread, limit):
        self.name = name
        self.base = base
        self.spread = spread
        self.limit = limit
        self.ring = Ring(32)
        self.alarm = False
        self.alarms = 0

    def sample(self):
        v = reading(self.base, self.spread)
        self.ring.push(v)
        m = self.ring.mean()
        if not self.alarm and m > self.limit:
            self.alarm = True
            self.alarms += 1
        elif self.alarm and m < self.limit - self.spread // 8:
            self.alarm = False
        return m


sensors = [Sensor("temp", 2150, 400, 2190), Sensor("hum", 4000, 900, 4080),
           Sensor("light", 600, 1200, 700), Sensor("press", 10130, 60, 10140)]
total = 0
summaries = 0
for i in range(N):
    for s in sensors:
        total += s.sample()
    if i % 500 == 499:
        parts = []
        for s in sensors:
            w = s.ring.window()
            parts.append("%s=%d(%d..%d)" % (s.name, s.ring.mean(), min(w), max(w)))
        line = " ".join(parts)
        summaries += len(line)
print("checksum", total, summaries, [s.alarms for s in sensors])
