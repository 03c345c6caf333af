// The board's peripheral drivers on the simulated hardware (sim/hw.h):
// GPIO controllers, the LPI2C5 I2C controller, the LPUART1 UART and, on the
// test variant, the LPSPI1 SPI controller.
#pragma once

// Starts the hardware models and connects the drivers' interrupts.
void z_board_devices_init();
