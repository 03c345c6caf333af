# Locks: one task at a time holds it; the others wait in order.
from . import core


class Lock:
    def __init__(self):
        # False: free; True: held; a task: the one the lock was handed to.
        self.state = False
        self.waiting = core.TaskQueue()

    def locked(self):
        return self.state is True

    def release(self):
        if self.state is not True:
            raise RuntimeError("Lock not acquired")
        if self.waiting.peek():
            # Handed straight to the next waiting task.
            self.state = self.waiting.pop()
            core._task_queue.push(self.state)
        else:
            self.state = False

    async def acquire(self):
        if self.state is not False:
            self.waiting.push(core.cur_task)
            core.cur_task.data = self.waiting
            try:
                await core._yield
            except core.CancelledError as e:
                if self.state is core.cur_task:
                    # Cancelled after being handed the lock: pass it on.
                    self.state = True
                    self.release()
                raise e
        self.state = True
        return True

    async def __aenter__(self):
        return await self.acquire()

    async def __aexit__(self, exc_type, exc, tb):
        return self.release()
