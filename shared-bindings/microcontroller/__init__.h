// The microcontroller module's native side.
#pragma once

void common_hal_mcu_disable_interrupts();
void common_hal_mcu_enable_interrupts();
