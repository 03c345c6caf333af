# time's clocks on the virtual clock: monotonic, monotonic_ns and sleep
# agree, and sleep checks its argument.
import time

a = time.monotonic_ns()
b = time.monotonic()
time.sleep(0.25)
c = time.monotonic_ns()
print(240000000 <= c - a <= 300000000, 0.2 <= time.monotonic() - b <= 0.3)
t0 = time.monotonic_ns()
time.sleep(0.0004)
time.sleep(0)
print(time.monotonic_ns() - t0 < 2000000)
for bad in (-0.1, -1, "1", None, float("nan")):
    try:
        time.sleep(bad)
    except Exception as e:
        print(type(e).__name__, e)
