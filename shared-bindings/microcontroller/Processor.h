// The processor: its unique identifier.
#pragma once

#include <cstdint>

#define COMMON_HAL_MCU_PROCESSOR_UID_LENGTH 32

// The 32-byte unique identifier (zero-filled where the driver gives less).
void common_hal_mcu_processor_get_uid(uint8_t raw_id[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH]);
