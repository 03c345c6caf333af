// Bringing up the platform's drivers before the main thread starts.
#include "ports/zephyr/platform/drivers/devices.h"

void z_devices_init() {
    z_console_init();
    z_udc_init();
}
