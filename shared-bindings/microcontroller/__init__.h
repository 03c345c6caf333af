// The microcontroller module's native side.
#pragma once

#include <cstdint>

void common_hal_mcu_disable_interrupts();
void common_hal_mcu_enable_interrupts();
// Returns at once on this port.
void common_hal_mcu_delay_us(uint32_t us);
// Flushes the filesystem and resets the processor (a warm reset).
[[noreturn]] void common_hal_mcu_reset();
