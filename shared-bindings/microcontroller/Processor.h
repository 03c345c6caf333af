// The processor: its identity, clock, supply and the cause of its last reset.
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-bindings/microcontroller/ResetReason.h"

#define COMMON_HAL_MCU_PROCESSOR_UID_LENGTH 32

// The 32-byte unique identifier (zero-filled where the driver gives less).
void common_hal_mcu_processor_get_uid(uint8_t raw_id[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH]);
uint32_t common_hal_mcu_processor_get_frequency();
float common_hal_mcu_processor_get_voltage();
float common_hal_mcu_processor_get_temperature();
mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason();

// microcontroller.Processor and its one instance, microcontroller.cpu.
struct mcu_processor_obj_t {
    vx_obj_base_t base;
};
extern const vx_obj_type_t mcu_processor_type;
extern const mcu_processor_obj_t common_hal_mcu_processor_obj;
