// Naming the board's devices. There is no device tree here: each node the
// firmware names is a device object of the platform.
#pragma once

#define DT_CHOSEN(prop) dt_chosen_##prop
#define DT_NODELABEL(label) dt_label_##label
#define Z_DEVICE_DT_NAME(node) z_device_##node
#define DEVICE_DT_GET(node) Z_DEVICE_DT_GET(node)
#define Z_DEVICE_DT_GET(node) (&Z_DEVICE_DT_NAME(node))

struct device;
// The console UART (the bench's terminal on the simulated board).
extern const device z_device_dt_chosen_zephyr_console;
// The board's serial NOR flash (the flash driver's device).
extern const device z_device_dt_chosen_zephyr_flash_controller;
// Peripherals by node label: the fifteen GPIO controllers (gpio1..gpio13,
// fgpio2, fgpio3, declared by the generated pin tables), the LPI2C5 bus, the
// LPUART1 UART and, ready only on the bench's test variant, the LPSPI1 bus.
extern const device z_device_dt_label_lpi2c5;
extern const device z_device_dt_label_lpuart1;
extern const device z_device_dt_label_lpspi1;
// Which board's device tree this is: 0 for the evaluation board as sold,
// 1 for the bench's test variant (its extra nodes are ready only there).
unsigned z_dt_board_variant();
// The USB CDC ACM serial ports (UART devices of the device stack).
extern const device z_device_dt_label_cdc_acm_uart0;
extern const device z_device_dt_label_cdc_acm_uart1;

// Memory nodes: the address where each RAM region is (on this platform it
// is looked up at run time, since the host may have moved it) and its size.
#include <cstdint>

uintptr_t z_dt_reg_addr(uint32_t board_addr);
#define DT_REG_ADDR(node) Z_DT_REG_ADDR(node)
#define DT_REG_SIZE(node) Z_DT_REG_SIZE(node)
#define Z_DT_REG_ADDR(node) z_dt_reg_addr(Z_DT_ADDR_##node)
#define Z_DT_REG_SIZE(node) Z_DT_SIZE_##node
#define Z_DT_ADDR_dt_label_sdram0 0x80000000u
#if defined(VX_MACHINE_MPS2_AN500)
// The emulated machine's 16 MiB RAM stands in for the SDRAM.
#define Z_DT_SIZE_dt_label_sdram0 0x01000000u
#else
#define Z_DT_SIZE_dt_label_sdram0 0x04000000u
#endif
#define Z_DT_ADDR_dt_label_ocram 0x20200000u
#define Z_DT_SIZE_dt_label_ocram 0x00040000u
#define Z_DT_ADDR_dt_label_ocram1 0x20240000u
#define Z_DT_SIZE_dt_label_ocram1 0x00080000u
#define Z_DT_ADDR_dt_label_ocram2 0x202c0000u
#define Z_DT_SIZE_dt_label_ocram2 0x00080000u
