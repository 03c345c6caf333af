// Brings up the simulated hardware and the drivers over it.
#include "ports/zephyr/platform/drivers/board_devices.h"

#include <zephyr/devicetree.h>

#include "sim/hw.h"
#include "sim/hw_board.h"

void z_gpio_init();
void z_lpuart_init();

void z_board_devices_init() {
    sim_hw_board_start();
    z_gpio_init();
    z_lpuart_init();
}

unsigned z_dt_board_variant() {
    return sim_hw_board_variant();
}
