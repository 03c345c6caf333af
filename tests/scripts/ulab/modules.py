# The package layout: ulab holds numpy, scipy and utils; numpy holds fft and
# linalg; scipy holds linalg, optimize, signal and special. Every form of
# import reaches the same module objects.
import ulab
import ulab.numpy
import ulab.numpy.fft
import ulab.scipy.signal
from ulab import numpy as np
from ulab import scipy as spy
from ulab.numpy import linalg
from ulab.scipy import optimize, special
from ulab import utils

print(ulab.__name__, ulab.numpy.__name__, np.fft.__name__, linalg.__name__, spy.__name__,
      spy.linalg.__name__, optimize.__name__, ulab.scipy.signal.__name__, special.__name__, utils.__name__)
print(np is ulab.numpy, ulab.numpy.fft is np.fft, linalg is np.linalg, spy.signal is ulab.scipy.signal)
print(sorted(n for n in dir(np.fft) if not n.startswith("_")), sorted(n for n in dir(linalg) if not n.startswith("_")))
print(sorted(n for n in dir(optimize) if not n.startswith("_")), sorted(n for n in dir(special) if not n.startswith("_")))
print(sorted(n for n in dir(utils) if not n.startswith("_")), sorted(n for n in dir(spy) if not n.startswith("_")))
print(len([n for n in dir(np) if not n.startswith("_")]), np.pi, np.e, np.inf, np.nan, np.newaxis)
print(isinstance(np.zeros(1), np.ndarray), type(np.zeros(1)), type(np.uint8), np.ndarray((2,), dtype=np.int8))
# The dtype objects: names, codes, conversions of numbers.
print([d.name for d in (np.bool, np.uint8, np.int8, np.uint16, np.int16, np.float)], np.float is np.float32)
print(np.uint8(300), np.int8(200), np.int16(-1.7), np.float(3), np.bool(2), np.uint16([70000, 1]))
