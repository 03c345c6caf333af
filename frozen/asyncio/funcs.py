# Waiting on several tasks, and waiting with a time limit.
from . import core


async def _cancel_after(aw, timeout_ms, fired):
    await core.sleep_ms(timeout_ms)
    fired[0] = True
    aw.cancel()


async def wait_for_ms(aw, timeout):
    aw = core._promote_to_task(aw)
    if timeout is None:
        return await aw
    # A second task cancels the awaited one when the time is up; the
    # cancellation then arrives here as the timeout.
    fired = [False]
    canceller = core.create_task(_cancel_after(aw, timeout, fired))
    try:
        return await aw
    except core.CancelledError:
        if fired[0]:
            raise core.TimeoutError
        raise
    finally:
        canceller.cancel()


def wait_for(aw, timeout):
    return wait_for_ms(aw, None if timeout is None else timeout * 1000)


async def gather(*aws, return_exceptions=False):
    tasks = [core._promote_to_task(aw) for aw in aws]
    results = []
    try:
        for t in tasks:
            try:
                results.append(await t)
            except core.CancelledError:
                raise
            except Exception as e:
                if not return_exceptions:
                    raise
                results.append(e)
    except core.CancelledError:
        # Cancelling the gathering cancels what it gathers.
        for t in tasks:
            t.cancel()
        raise
    return results
