// The rainbowio module: positions on a colour wheel as 24-bit RGB values.
#pragma once

#include <cstdint>

#include "py/obj.h"

extern const vx_obj_module_t rainbowio_module;

// 0xRRGGBB for a wheel position (period 256: red at 0, green at 85, blue at
// 170). A position that is not finite gives 0 (all channels off).
int32_t colorwheel(float pos);
