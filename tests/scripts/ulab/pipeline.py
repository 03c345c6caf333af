# A sensor pipeline: blocks of int16 samples arrive in a buffer, go through
# a low-pass filter (two second-order sections, the state carried from
# block to block) and a windowed FFT, and the strongest frequency is
# reported. After the first round every round leaves the heap as it found
# it: the same free memory after a collection, round after round.
import gc
import math
import struct
from ulab import numpy as np
from ulab import scipy as spy
from ulab import utils

N = 256
FS = 1000.0

# Butterworth low-pass at 200 Hz by the bilinear transform, twice.
K = math.tan(math.pi * 200 / FS)
norm = 1 / (1 + math.sqrt(2) * K + K * K)
b0 = K * K * norm
section = [b0, 2 * b0, b0, 1.0, 2 * (K * K - 1) * norm, (1 - math.sqrt(2) * K + K * K) * norm]
sos = np.array([section, section])

# What the sensor delivers: a tone that changes from block to block, a
# 400 Hz interferer the filter removes, and a little deterministic noise.
blocks = []
seed = 12345
for tone in (125.0, 62.5, 187.5, 31.25):
    raw = bytearray(2 * N)
    for i in range(N):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        v = 8000 * math.sin(2 * math.pi * tone * i / FS) + 6000 * math.sin(2 * math.pi * 400 * i / FS)
        v += (seed >> 16) % 200 - 100
        struct.pack_into("<h", raw, 2 * i, int(v))
    blocks.append(bytes(raw))

buf = bytearray(2 * N)
x = np.zeros(N)
zi = np.zeros((2, 2))
window = 0.5 - 0.5 * np.cos(np.arange(N) * (2 * math.pi / N))
first = None
for rnd in range(12):
    buf[:] = blocks[rnd % len(blocks)]
    utils.from_int16_buffer(buf, out=x)
    y, zi = spy.signal.sosfilt(sos, x, zi=zi)
    re, im = np.fft.fft(y * window)
    power = re * re + im * im
    peak = np.argmax(power[: N // 2])
    hz = peak * FS / N
    gc.collect()
    free = gc.mem_free()
    if first is None:
        first = free
    print(rnd, hz, "steady" if free == first else "heap changed by %d" % (free - first))
