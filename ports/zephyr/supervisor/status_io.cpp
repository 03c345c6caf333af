// The status LED (GPIO9_03, lit when high) and the BOOT button (GPIO13_00,
// to ground).
#include "supervisor/status_io.h"

#include <zephyr/kernel.h>

#include "board_buttons.h"
#include "debug_probe.h"
#include "py/vxhal.h"

void port_status_led_claim() {
}

void port_status_led_release() {
}

void port_status_led_show(uint32_t rgb) {
    debug_probe_status_color(rgb);
}

bool port_boot_button_pressed() {
    // The pull-up needs a moment to lift the pin when the button is open.
    vx_hal_delay_ms(1);
    return board_boot_button_held();
}
