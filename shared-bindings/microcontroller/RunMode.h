// microcontroller.RunMode: what the next reset starts into.
#pragma once

#include "py/obj.h"

enum mcu_runmode_t : uint8_t {
    RUNMODE_UF2 = 0,
    RUNMODE_NORMAL = 1,
    RUNMODE_SAFE_MODE = 2,
    RUNMODE_BOOTLOADER = 3,
};

extern const vx_obj_type_t mcu_runmode_type;

// Only the safe mode has an effect on this board: the next reset starts in
// safe mode (SAFE_MODE_PROGRAMMATIC).
void common_hal_mcu_on_next_reset(mcu_runmode_t runmode);
