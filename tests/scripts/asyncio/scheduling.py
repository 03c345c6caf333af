# Tasks in virtual time: sleeps interleave by their due ticks, an event wakes
# its waiters, a lock keeps order, wait_for times out, cancellation reaches
# the innermost awaited task, gather collects results and errors, and a
# failing task nobody awaits is reported.
import asyncio

t0 = asyncio.ticks()


def log(*args):
    print(asyncio.ticks_diff(asyncio.ticks(), t0) // 10 * 10, *args)


async def worker(name, n, ms):
    for i in range(n):
        log(name, i)
        await asyncio.sleep_ms(ms)
    return name + " done"


async def waiter(ev, name):
    log(name, "waits")
    await ev.wait()
    log(name, "woken")


async def locked(lock, name, ms):
    async with lock:
        log(name, "holds the lock")
        await asyncio.sleep_ms(ms)
    log(name, "released")


async def inner():
    try:
        await asyncio.sleep(10)
    except asyncio.CancelledError:
        log("inner cancelled")
        raise


async def outer():
    await asyncio.create_task(inner())


async def fails():
    await asyncio.sleep_ms(10)
    raise ValueError("lost")


async def main():
    a = asyncio.create_task(worker("a", 3, 100))
    b = asyncio.create_task(worker("b", 2, 150))
    print(await a, await b, await a)

    ev = asyncio.Event()
    w1 = asyncio.create_task(waiter(ev, "w1"))
    w2 = asyncio.create_task(waiter(ev, "w2"))
    await asyncio.sleep_ms(200)
    log("set", ev.is_set())
    ev.set()
    await asyncio.gather(w1, w2)
    print(await ev.wait(), ev.is_set())

    lock = asyncio.Lock()
    await asyncio.gather(locked(lock, "l1", 50), locked(lock, "l2", 50), locked(lock, "l3", 10))
    print(lock.locked())

    try:
        await asyncio.wait_for(asyncio.sleep(10), 0.3)
    except asyncio.TimeoutError:
        log("timed out")
    print(await asyncio.wait_for(worker("quick", 1, 10), 1))

    o = asyncio.create_task(outer())
    await asyncio.sleep_ms(20)
    print(o.cancel(), o.cancel())
    try:
        await o
    except asyncio.CancelledError:
        log("outer cancelled", o.done())

    s = asyncio.create_task(asyncio.sleep(100))
    await asyncio.sleep(0)
    s.cancel()
    try:
        await s
    except asyncio.CancelledError:
        log("sleep cancelled")
    try:
        asyncio.current_task().cancel()
    except RuntimeError as e:
        print("RuntimeError", e)

    r = await asyncio.gather(worker("g", 1, 5), fails(), return_exceptions=True)
    print(r[0], type(r[1]).__name__, r[1])

    def handler(loop, context):
        log(context["message"], type(context["exception"]).__name__, context["future"].done())

    asyncio.get_event_loop().set_exception_handler(handler)
    asyncio.create_task(fails())
    await asyncio.sleep_ms(50)
    log("end")
    return 42


print(asyncio.run(main()))
