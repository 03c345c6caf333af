// Pin use on this port: the GPIO driver keeps no owners, so a pin is never
// reported in use and nothing is reset between passes. An object that
// drives a pin (DigitalInOut, an encoder) configures it itself and gives up
// its interrupts in its own deinit, which the collector's finalisers run at
// the end of a pass at the latest.
#include "shared-bindings/microcontroller/Pin.h"

#include "supervisor/shared/seams.h"

bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t *pin) {
    (void)pin;
    return true;
}

void claim_pin(const mcu_pin_obj_t *pin) {
    (void)pin;
}

void reset_pin(const mcu_pin_obj_t *pin) {
    (void)pin;
}

void common_hal_reset_pin(const mcu_pin_obj_t *pin) {
    (void)pin;
}

void common_hal_never_reset_pin(const mcu_pin_obj_t *pin) {
    (void)pin;
}

void reset_all_pins() {}
