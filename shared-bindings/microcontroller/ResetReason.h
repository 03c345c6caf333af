// Why the processor last reset (microcontroller.ResetReason).
#pragma once

#include "py/obj.h"

// Numbers the reset causes in one byte and declares the converter that turns such a code into its
// Python enum member, or None when no member matches.
enum mcu_reset_reason_t : uint8_t {
    MCU_RESET_REASON_POWER_ON = 0,
    MCU_RESET_REASON_BROWNOUT = 1,
    MCU_RESET_REASON_SOFTWARE = 2,
    MCU_RESET_REASON_DEEP_SLEEP_ALARM = 3,
    MCU_RESET_REASON_RESET_PIN = 4,
    MCU_RESET_REASON_WATCHDOG = 5,
    MCU_RESET_REASON_UNKNOWN = 6,
    MCU_RESET_REASON_RESCUE_DEBUG = 7,
};

extern const vx_obj_type_t mcu_reset_reason_type;
vx_obj_t mcu_reset_reason_to_obj(mcu_reset_reason_t reason);
