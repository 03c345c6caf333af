# The asyncio scheduler: one loop over the task queue of _asyncio. A task
# runs until it awaits; a sleeping task waits in the queue with the tick at
# which it is due; a task waiting for a stream waits in the I/O queue, which
# select's poll watches while nothing else is due.
from _asyncio import Task, TaskQueue, ticks
import select

_TICKS_MASK = 0x1FFFFFFF
_TICKS_HALF = 0x10000000


def ticks_add(t, delta):
    return (t + delta) & _TICKS_MASK


def ticks_diff(a, b):
    d = (a - b) & _TICKS_MASK
    return d - _TICKS_MASK - 1 if d & _TICKS_HALF else d


class CancelledError(BaseException):
    pass


TimeoutError = TimeoutError

# What the exception handler is given for a task that failed with nobody
# awaiting it.
_exc_context = {"message": "Task exception wasn't retrieved", "exception": None, "future": None}


# Raised to end every sleep: one exception object serves them all.
_stop = StopIteration()


class _Sleep:
    """The awaitable of sleep and sleep_ms. Awaiting it puts the current task
    in the queue due the given time later, and gives control back to the
    loop once; like a coroutine, it counts from when it is awaited."""

    def __init__(self, ms):
        self.ms = ms

    def __await__(self):
        return self

    def __iter__(self):
        return self

    def __next__(self):
        if self.ms is not None:
            _task_queue.push(cur_task, ticks_add(ticks(), self.ms))
            self.ms = None
            return None
        _stop.__traceback__ = None
        raise _stop


def sleep_ms(t):
    return _Sleep(max(0, int(t)))


def sleep(t):
    return sleep_ms(t * 1000)


class _Yield:
    """Gives control back to the loop once; the task runs again when
    something queues it (an event, a lock, a stream)."""

    def __await__(self):
        yield


_yield = _Yield()


class IOQueue:
    """Tasks waiting for streams: per stream the reading and the writing task,
    polled together by select."""

    def __init__(self):
        self.poller = select.poll()
        self.waiting = {}

    def _enqueue(self, s, idx):
        entry = self.waiting.get(id(s))
        if entry is None:
            entry = [None, None, s]
            entry[idx] = cur_task
            self.waiting[id(s)] = entry
            self.poller.register(s, select.POLLIN if idx == 0 else select.POLLOUT)
        else:
            if entry[idx] is not None:
                raise RuntimeError("stream already awaited")
            entry[idx] = cur_task
            self.poller.modify(s, select.POLLIN | select.POLLOUT)
        # So that cancelling the task takes it out of here again.
        cur_task.data = self

    def _dequeue(self, s):
        del self.waiting[id(s)]
        self.poller.unregister(s)

    async def queue_read(self, s):
        self._enqueue(s, 0)
        await _yield

    async def queue_write(self, s):
        self._enqueue(s, 1)
        await _yield

    def remove(self, task):
        for k in list(self.waiting):
            entry = self.waiting[k]
            if entry[0] is task:
                entry[0] = None
            if entry[1] is task:
                entry[1] = None
            if entry[0] is None and entry[1] is None:
                self._dequeue(entry[2])
            elif entry[0] is None:
                self.poller.modify(entry[2], select.POLLOUT)
            elif entry[1] is None:
                self.poller.modify(entry[2], select.POLLIN)

    def wait_io_event(self, dt):
        for s, ev in self.poller.ipoll(dt):
            entry = self.waiting[id(s)]
            if ev & ~select.POLLOUT and entry[0] is not None:
                _task_queue.push(entry[0])
                entry[0] = None
            if ev & ~select.POLLIN and entry[1] is not None:
                _task_queue.push(entry[1])
                entry[1] = None
            if entry[0] is None and entry[1] is None:
                self._dequeue(s)
            elif entry[0] is None:
                self.poller.modify(s, select.POLLOUT)
            else:
                self.poller.modify(s, select.POLLIN)


async def _await(aw):
    return await aw


def _promote_to_task(aw):
    return aw if isinstance(aw, Task) else create_task(aw)


def create_task(coro):
    """A new task running a coroutine, or awaiting another awaitable (a sleep)."""
    if not hasattr(coro, "send"):
        if not hasattr(coro, "__await__"):
            raise TypeError("coroutine expected")
        coro = _await(coro)
    t = Task(coro, globals())
    _task_queue.push(t)
    return t


def current_task():
    if cur_task is None:
        raise RuntimeError("no running event loop")
    return cur_task


def run_until_complete(main_task=None):
    """Runs tasks until main_task is done (or, without one, until nothing is
    left to run) and returns its result."""
    global cur_task
    excs_all = (CancelledError, Exception)
    excs_stop = (CancelledError, StopIteration)
    while True:
        # Wait until a task is due, or a stream is ready.
        dt = 1
        while dt > 0:
            dt = -1
            t = _task_queue.peek()
            if t:
                dt = max(0, ticks_diff(t.ph_key, ticks()))
            elif not _io_queue.waiting:
                cur_task = None
                return None
            _io_queue.wait_io_event(dt)

        t = _task_queue.pop()
        cur_task = t
        try:
            exc = t.data
            if not exc:
                t.coro.send(None)
            else:
                t.data = None
                t.coro.throw(exc)
        except excs_all as er:
            # The task has ended, by returning (StopIteration) or raising.
            if t is main_task:
                cur_task = None
                if isinstance(er, StopIteration):
                    return er.value
                raise er
            waiting = False
            if t.state is True:
                t.state = None
            elif t.state:
                while t.state.peek():
                    _task_queue.push(t.state.pop())
                    waiting = True
                t.state = False
            if not waiting and not isinstance(er, excs_stop):
                _exc_context["exception"] = er
                _exc_context["future"] = t
                Loop.call_exception_handler(_exc_context)
            t.data = er
        cur_task = None


def run(coro):
    return run_until_complete(create_task(coro))


class Loop:
    _exc_handler = None

    def create_task(coro):
        return create_task(coro)

    def run_forever():
        Loop._stop_task = _promote_to_task(_stopper_wait())
        run_until_complete(Loop._stop_task)

    def run_until_complete(aw):
        return run_until_complete(_promote_to_task(aw))

    def stop():
        if Loop._stop_task is not None:
            _task_queue.push(Loop._stop_task)
            Loop._stop_task = None

    def close():
        pass

    def set_exception_handler(handler):
        Loop._exc_handler = handler

    def get_exception_handler():
        return Loop._exc_handler

    def default_exception_handler(loop, context):
        import traceback
        print(context["message"])
        print("future:", context["future"], "coro=", context["future"].coro)
        traceback.print_exception(context["exception"])

    def call_exception_handler(context):
        (Loop._exc_handler or Loop.default_exception_handler)(Loop, context)


Loop._stop_task = None


async def _stopper_wait():
    # Runs until Loop.stop() queues it again.
    await _yield


def get_event_loop(runq_len=0, waitq_len=0):
    return Loop


def new_event_loop():
    global _task_queue, _io_queue
    _task_queue = TaskQueue()
    _io_queue = IOQueue()
    return Loop


cur_task = None
_task_queue = None
_io_queue = None
new_event_loop()
