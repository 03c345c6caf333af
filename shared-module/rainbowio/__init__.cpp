// The colour wheel: three linear ramps between red, green and blue.
#include <cmath>

#include "shared-bindings/rainbowio/__init__.h"

int32_t colorwheel(float pos) {
    // Infinities and NaN have no place on the wheel. Every finite float
    // reduces exactly: dividing by 256 only moves the exponent.
    if (!std::isfinite(pos)) {
        return 0;
    }
    float p = pos - 256.0f * truncf(pos / 256.0f);
    if (p < 0) {
        p += 256.0f;
    }
    int shift_rise;  // the channel that rises over this third
    int shift_fall;  // the one that falls
    if (p < 85.0f) {
        shift_fall = 16;
        shift_rise = 8;
    } else if (p < 170.0f) {
        p -= 85.0f;
        shift_fall = 8;
        shift_rise = 0;
    } else {
        p -= 170.0f;
        shift_fall = 0;
        shift_rise = 16;
    }
    float r = truncf(p * 3.0f);
    int32_t rise = r >= 255.0f ? 255 : r <= 0.0f ? 0 : (int32_t)r;
    return (rise << shift_rise) | ((255 - rise) << shift_fall);
}
