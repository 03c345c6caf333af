// The status LED (GPIO9_03, lit when high) and the BOOT button (GPIO13_00,
// to ground), through digital-I/O objects of the supervisor's own.
#include "supervisor/status_io.h"

#include "debug_probe.h"
#include "genhdr/pins.generated.h"
#include "py/vxhal.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/microcontroller/Pin.h"

namespace {
digitalio_digitalinout_obj_t single_color_led;
}

void port_status_led_claim() {
    if (common_hal_digitalio_digitalinout_construct(&single_color_led, &pin_PGPIO9_03) == DIGITALINOUT_OK) {
        common_hal_digitalio_digitalinout_switch_to_output(&single_color_led, true, DRIVE_MODE_PUSH_PULL);
    }
}

void port_status_led_release() {
    common_hal_digitalio_digitalinout_deinit(&single_color_led);
}

void port_status_led_show(uint32_t rgb) {
    if (!common_hal_digitalio_digitalinout_deinited(&single_color_led)) {
        common_hal_digitalio_digitalinout_set_value(&single_color_led, rgb != 0);
    }
    debug_probe_status_color(rgb);
}

bool port_boot_button_pressed() {
    digitalio_digitalinout_obj_t button;
    if (common_hal_digitalio_digitalinout_construct(&button, &pin_PGPIO13_00) != DIGITALINOUT_OK) {
        return false;
    }
    common_hal_digitalio_digitalinout_switch_to_input(&button, PULL_UP);
    // The pull-up needs a moment to lift the pin when the button is open.
    vx_hal_delay_ms(1);
    bool pressed = !common_hal_digitalio_digitalinout_get_value(&button);
    common_hal_digitalio_digitalinout_deinit(&button);
    return pressed;
}
