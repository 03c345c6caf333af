// The machine's devices, brought up before the main thread starts.
#include "ports/zephyr/platform/drivers/devices.h"

#include <zephyr/devicetree.h>

void z_uart_init();

void z_devices_init() {
    z_uart_init();
}

// The evaluation board as sold: no test-variant nodes.
unsigned z_dt_board_variant() {
    return 0;
}
