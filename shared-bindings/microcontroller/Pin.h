// Processor pins: the constant pin records, their Python type and the pin
// validators every constructor that takes a pin uses.
#pragma once

#include <zephyr/device.h>
#include <zephyr/drivers/gpio.h>

#include "py/obj.h"

// One per processor pin, in read-only memory; pins compare by identity.
struct mcu_pin_obj_t {
    vx_obj_base_t base;
    const device *port;  // the GPIO controller
    gpio_pin_t number;   // 0..31 within it
};

extern const vx_obj_type_t mcu_pin_type;
// microcontroller.pin's table: every pin, sorted by name.
extern const vx_obj_dict_t mcu_pin_globals;
extern const vx_obj_module_t mcu_pin_module;

// The pin's name: its first board name, else its processor name.
qstr mcu_pin_name(const mcu_pin_obj_t *pin);
void shared_bindings_microcontroller_pin_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind);

const mcu_pin_obj_t *validate_obj_is_pin(vx_obj_t obj, qstr arg_name);
const mcu_pin_obj_t *validate_obj_is_free_pin(vx_obj_t obj, qstr arg_name);
// None gives null.
const mcu_pin_obj_t *validate_obj_is_free_pin_or_none(vx_obj_t obj, qstr arg_name);
// ValueError "<name> in use" when the pin is claimed.
void assert_pin_free(const mcu_pin_obj_t *pin);

// The port's claim bookkeeping (ports/zephyr/common-hal/microcontroller/Pin.cpp).
bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t *pin);
void claim_pin(const mcu_pin_obj_t *pin);
// Releases the pin and returns it to an input without pulls or interrupts.
void reset_pin(const mcu_pin_obj_t *pin);
void common_hal_reset_pin(const mcu_pin_obj_t *pin);
// Keeps the pin claimed and configured across the end of a pass (until
// reset_pin).
void common_hal_never_reset_pin(const mcu_pin_obj_t *pin);
