// Which pins are in use. A pin is claimed by the object that drives it
// (DigitalInOut, an encoder, the status LED) and released by that object's
// deinit. At the end of every pass every claimed pin not marked never-reset
// is released and returned to an input without pulls or interrupts, so a
// pin one pass used is free in the next and no interrupt of a freed object
// stays armed.
#include "shared-bindings/microcontroller/Pin.h"

#include <zephyr/drivers/gpio.h>

#include "genhdr/pins.generated.h"
#include "supervisor/shared/seams.h"


namespace {

constexpr unsigned PINS = 15 * 32;
uint32_t claimed[PINS / 32];
uint32_t never_reset[PINS / 32];

// The pin's index in the controllers' order, or -1 for a pin on no
// controller of the board.
int pin_index(const mcu_pin_obj_t *pin) {
    for (unsigned c = 0; c < 15; c++) {
        if (mcu_gpio_ports[c] == pin->port) {
            return pin->number < 32 ? (int)(c * 32 + pin->number) : -1;
        }
    }
    return -1;
}

void reset_index(unsigned i) {
    const device *port = mcu_gpio_ports[i / 32];
    gpio_pin_interrupt_configure(port, (gpio_pin_t)(i % 32), GPIO_INT_DISABLE);
    gpio_pin_configure(port, (gpio_pin_t)(i % 32), GPIO_INPUT);
    claimed[i / 32] &= ~(1u << (i % 32));
    never_reset[i / 32] &= ~(1u << (i % 32));
}

}  // namespace

bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t *pin) {
    int i = pin_index(pin);
    return i < 0 || !(claimed[i / 32] & (1u << (i % 32)));
}

void claim_pin(const mcu_pin_obj_t *pin) {
    int i = pin_index(pin);
    if (i >= 0) {
        claimed[i / 32] |= 1u << (i % 32);
    }
}

void reset_pin(const mcu_pin_obj_t *pin) {
    int i = pin_index(pin);
    if (i >= 0) {
        reset_index((unsigned)i);
    }
}

void common_hal_reset_pin(const mcu_pin_obj_t *pin) {
    reset_pin(pin);
}

void common_hal_never_reset_pin(const mcu_pin_obj_t *pin) {
    int i = pin_index(pin);
    if (i >= 0) {
        claimed[i / 32] |= 1u << (i % 32);
        never_reset[i / 32] |= 1u << (i % 32);
    }
}

void reset_all_pins() {
    for (unsigned w = 0; w < PINS / 32; w++) {
        uint32_t mask = claimed[w] & ~never_reset[w];
        while (mask != 0) {
            unsigned b = (unsigned)__builtin_ctz(mask);
            mask &= mask - 1;
            reset_index(w * 32 + b);
        }
    }
}
