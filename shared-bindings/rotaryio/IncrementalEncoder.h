// rotaryio.IncrementalEncoder: a quadrature encoder counted in GPIO edge
// interrupts.
#pragma once

#include <zephyr/drivers/gpio.h>

#include "py/obj.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/softencoder/State.h"

// Holds the state of an encoder read on two pins and declares the operations that build it,
// release it and reach its position and divisor. Each pin has its own callback record, and both
// records share the one counter in the object. Construction comes first, and a null pin_a marks an
// object that has been released.
struct rotaryio_incrementalencoder_obj_t;

// Zephyr passes a handler the address of its gpio_callback and no user pointer, so the encoder
// pointer travels in the same record and can be recovered from that address.
struct rotaryio_incrementalencoder_gpio_callback_t {
    gpio_callback callback;
    rotaryio_incrementalencoder_obj_t *encoder;
};

struct rotaryio_incrementalencoder_obj_t {
    vx_obj_base_t base;
    const mcu_pin_obj_t *pin_a;  // null once deinitialised
    const mcu_pin_obj_t *pin_b;
    // Zephyr links a registered gpio_callback into the port's list, so the object must not move or
    // be freed while its callbacks are registered.
    rotaryio_incrementalencoder_gpio_callback_t callback_a;
    rotaryio_incrementalencoder_gpio_callback_t callback_b;
    softencoder_state_t counter;  // state, sub_count, divisor, position
};

extern const vx_obj_type_t rotaryio_incrementalencoder_type;

void common_hal_rotaryio_incrementalencoder_construct(rotaryio_incrementalencoder_obj_t *self,
                                                      const mcu_pin_obj_t *pin_a, const mcu_pin_obj_t *pin_b);
void common_hal_rotaryio_incrementalencoder_deinit(rotaryio_incrementalencoder_obj_t *self);
bool common_hal_rotaryio_incrementalencoder_deinited(rotaryio_incrementalencoder_obj_t *self);
vx_int_t common_hal_rotaryio_incrementalencoder_get_position(rotaryio_incrementalencoder_obj_t *self);
void common_hal_rotaryio_incrementalencoder_set_position(rotaryio_incrementalencoder_obj_t *self,
                                                         vx_int_t position);
vx_int_t common_hal_rotaryio_incrementalencoder_get_divisor(rotaryio_incrementalencoder_obj_t *self);
void common_hal_rotaryio_incrementalencoder_set_divisor(rotaryio_incrementalencoder_obj_t *self, vx_int_t divisor);
