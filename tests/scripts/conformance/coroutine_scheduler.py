# Cooperative tasks on generators, the way a board runs several jobs in
# one loop: a round-robin scheduler with a ready queue and sleeping tasks on
# a virtual clock, tasks that wait for messages sent with send(), tasks that
# finish with a return value, and tasks that fail with an exception.
class Sleep:
    def __init__(self, ticks):
        self.ticks = ticks


class Recv:
    pass


class Scheduler:
    def __init__(self):
        self.now = 0
        self.ready = []
        self.sleeping = []
        self.waiting = {}
        self.mailbox = {}
        self.results = {}
        self.log = []

    def spawn(self, name, gen):
        self.ready.append((name, gen, None))

    def send(self, name, msg):
        self.mailbox.setdefault(name, []).append(msg)
        if name in self.waiting:
            self.ready.append((name, self.waiting.pop(name), self.mailbox[name].pop(0)))

    def run(self):
        while self.ready or self.sleeping:
            if not self.ready:
                self.sleeping.sort(key=lambda s: (s[0], s[1]))
                self.now = self.sleeping[0][0]
            while self.sleeping and self.sleeping[0][0] <= self.now:
                _, name, gen = self.sleeping.pop(0)
                self.ready.append((name, gen, None))
            name, gen, value = self.ready.pop(0)
            try:
                req = gen.send(value)
            except StopIteration as stop:
                self.results[name] = stop.value
                self.log.append('%d %s done' % (self.now, name))
                continue
            except Exception as e:
                self.results[name] = 'failed: ' + type(e).__name__
                self.log.append('%d %s failed' % (self.now, name))
                continue
            if isinstance(req, Sleep):
                self.sleeping.append((self.now + req.ticks, name, gen))
                self.sleeping.sort(key=lambda s: (s[0], s[1]))
            elif isinstance(req, Recv):
                box = self.mailbox.get(name)
                if box:
                    self.ready.append((name, gen, box.pop(0)))
                else:
                    self.waiting[name] = gen
            else:
                self.ready.append((name, gen, None))


sched = Scheduler()


def blinker(n, period):
    state = False
    for _ in range(n):
        state = not state
        sched.log.append('%d blink %s' % (sched.now, 'on' if state else 'off'))
        yield Sleep(period)
    return n


def producer(items):
    for item in items:
        sched.send('consumer', item)
        sched.log.append('%d sent %r' % (sched.now, item))
        yield Sleep(3)
    sched.send('consumer', None)
    return len(items)


def consumer():
    total = 0
    while True:
        item = yield Recv()
        if item is None:
            return total
        sched.log.append('%d got %r' % (sched.now, item))
        total += item


def faulty():
    yield Sleep(4)
    raise KeyError('sensor missing')


sched.spawn('consumer', consumer())
sched.spawn('blinker', blinker(4, 2))
sched.spawn('producer', producer([5, 7, 11]))
sched.spawn('faulty', faulty())
sched.run()
print('\n'.join(sched.log))
print(sorted(sched.results.items()), sched.now)
