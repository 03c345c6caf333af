# An object-oriented round-robin scheduler: tasks with state machines,
# queues, properties and inherited methods.
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 10
for _round in range(REPEAT):
    class Task:
        def __init__(self, ident, work):
            self.ident = ident
            self.work = work
            self.done = 0
            self.state = 0

        @property
        def finished(self):
            return self.done >= self.work

        def step(self, sched):
            self.done += 1
            self.state = (self.state * 31 + self.ident) % 1009
            return self.state


    class IOTask(Task):
        def step(self, sched):
            v = super().step(sched)
            if v % 7 == 0:
                sched.wake(self.ident % len(sched.tasks))
            return v + 1


    class Scheduler:
        def __init__(self):
            self.tasks = []
            self.ready = []
            self.log = 0

        def add(self, task):
            self.tasks.append(task)
            self.ready.append(task)

        def wake(self, index):
            t = self.tasks[index]
            if not t.finished and t not in self.ready:
                self.ready.append(t)

        def run(self):
            steps = 0
            while self.ready:
                t = self.ready.pop(0)
                self.log = (self.log + t.step(self)) & 0xFFFFFF
                steps += 1
                if not t.finished:
                    self.ready.append(t)
            return steps


    s = Scheduler()
    for i in range(80):
        s.add(IOTask(i, 1200 + i * 7) if i % 3 == 0 else Task(i, 1000 + i * 5))
    steps = s.run()
print("checksum", steps, s.log)
