# Events: tasks wait until another task sets the flag.
from . import core


class Event:
    def __init__(self):
        self.state = False
        self.waiting = core.TaskQueue()

    def is_set(self):
        return self.state

    def set(self):
        # Every waiting task becomes due now.
        while self.waiting.peek():
            core._task_queue.push(self.waiting.pop())
        self.state = True

    def clear(self):
        self.state = False

    async def wait(self):
        if not self.state:
            self.waiting.push(core.cur_task)
            # Cancelling the task takes it out of this queue.
            core.cur_task.data = self.waiting
            await core._yield
        return True


class ThreadSafeFlag:
    """A flag one waiting task is woken by; waiting clears it again. Nothing
    in this firmware runs Python outside the scheduler's own thread, so it is
    an Event that resets itself."""

    def __init__(self):
        self.state = False
        self.waiting = None

    def set(self):
        self.state = True
        t = self.waiting
        if t is not None:
            self.waiting = None
            core._task_queue.push(t)

    def clear(self):
        self.state = False

    def ioctl(self, req, flags):
        return 0

    async def wait(self):
        if not self.state:
            if self.waiting is not None:
                raise RuntimeError("another task is waiting")
            self.waiting = core.cur_task
            core.cur_task.data = self
            await core._yield
        self.state = False

    def remove(self, task):
        if self.waiting is task:
            self.waiting = None
