// The encoder on GPIO edge interrupts: both phases are inputs with pull-ups
// (the encoder's contacts close to ground) and every edge on either runs
// the counting core with the pair's new levels.
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

#include <cerrno>
#include <zephyr/kernel.h>

#include "ports/zephyr/zephyr_error.h"

namespace {

// Finds the encoder from the callback the driver hands over, reads both pins whichever one
// changed, and passes the pair to the counting core. The cast works only while the driver's
// callback is the first member of the wrapper struct.
void on_edge(const device *port, gpio_callback *cb, gpio_port_pins_t pins) {
    rotaryio_incrementalencoder_obj_t *self = ((rotaryio_incrementalencoder_gpio_callback_t *)cb)->encoder;
    if (self == nullptr || self->pin_a == nullptr) {
        return;
    }
    int a = gpio_pin_get(self->pin_a->port, self->pin_a->number);
    int b = gpio_pin_get(self->pin_b->port, self->pin_b->number);
    // A negative result is a driver error; shifted and combined it would give a false state, so
    // that edge is dropped.
    if (a < 0 || b < 0) {
        return;
    }
    // Phase A is bit 1 and phase B bit 0: a = 1 and b = 0 give 2.
    shared_module_softencoder_state_update(&self->counter, (uint8_t)((a << 1) | b));
}

int setup_pin(rotaryio_incrementalencoder_obj_t *self, const mcu_pin_obj_t *pin,
              rotaryio_incrementalencoder_gpio_callback_t *cb) {
    int rc = gpio_pin_configure(pin->port, pin->number, GPIO_INPUT | GPIO_PULL_UP);
    if (rc != 0) {
        return rc;
    }
    // Set only after the pin was configured; deinit takes a non-null encoder as the sign that
    // there is a callback to remove.
    cb->encoder = self;
    // The mask has 32 bits, so a pin number of 32 or more gets an empty mask instead of an
    // oversized shift; pin 5 gives 0x20.
    gpio_init_callback(&cb->callback, on_edge, pin->number < 32 ? BIT(pin->number) : 0);
    return gpio_add_callback(pin->port, &cb->callback);
}

// Undoes whatever construction got to, then raises.
void fail(rotaryio_incrementalencoder_obj_t *self, int err) {
    // Deinit runs first because raising leaves this function; construction relies on that too and
    // has no return after its calls to fail.
    common_hal_rotaryio_incrementalencoder_deinit(self);
    raise_zephyr_error(err);
}

}  // namespace

void common_hal_rotaryio_incrementalencoder_construct(rotaryio_incrementalencoder_obj_t *self,
                                                      const mcu_pin_obj_t *pin_a, const mcu_pin_obj_t *pin_b) {
    self->counter.divisor = 4;
    // Stored before the first check that can fail: deinit returns at once while pin_a is null and
    // would then undo nothing.
    self->pin_a = pin_a;
    self->pin_b = pin_b;
    self->callback_a.encoder = nullptr;
    self->callback_b.encoder = nullptr;
    if (!device_is_ready(pin_a->port) || !device_is_ready(pin_b->port)) {
        fail(self, -ENODEV);
    }
    // Each step runs only if the one before succeeded, so rc keeps the first error. Both pins are
    // set up before either interrupt is enabled, since an edge on one makes the handler read both.
    int rc = setup_pin(self, pin_a, &self->callback_a);
    if (rc == 0) {
        rc = setup_pin(self, pin_b, &self->callback_b);
    }
    if (rc == 0) {
        rc = gpio_pin_interrupt_configure(pin_a->port, pin_a->number, GPIO_INT_EDGE_BOTH);
    }
    if (rc == 0) {
        rc = gpio_pin_interrupt_configure(pin_b->port, pin_b->number, GPIO_INT_EDGE_BOTH);
    }
    if (rc != 0) {
        fail(self, rc);
    }
    int a = gpio_pin_get(pin_a->port, pin_a->number);
    int b = gpio_pin_get(pin_b->port, pin_b->number);
    // Here a failed read counts as low: a = 1 with a negative b gives 2.
    shared_module_softencoder_state_init(&self->counter, (uint8_t)(((a > 0) << 1) | (b > 0)));
    claim_pin(pin_a);
    claim_pin(pin_b);
}

bool common_hal_rotaryio_incrementalencoder_deinited(rotaryio_incrementalencoder_obj_t *self) {
    return self->pin_a == nullptr;
}

void common_hal_rotaryio_incrementalencoder_deinit(rotaryio_incrementalencoder_obj_t *self) {
    if (self->pin_a == nullptr) {
        return;
    }
    const mcu_pin_obj_t *pins[2] = {self->pin_a, self->pin_b};
    rotaryio_incrementalencoder_gpio_callback_t *cbs[2] = {&self->callback_a, &self->callback_b};
    for (int i = 0; i < 2; i++) {
        // Interrupts go off before the callback is removed. This runs for both pins, even if
        // construction stopped before enabling them.
        gpio_pin_interrupt_configure(pins[i]->port, pins[i]->number, GPIO_INT_DISABLE);
        if (cbs[i]->encoder != nullptr) {
            gpio_remove_callback(pins[i]->port, &cbs[i]->callback);
            cbs[i]->encoder = nullptr;
        }
        reset_pin(pins[i]);
    }
    self->pin_a = nullptr;
    self->pin_b = nullptr;
}

vx_int_t common_hal_rotaryio_incrementalencoder_get_position(rotaryio_incrementalencoder_obj_t *self) {
    return self->counter.position;
}

void common_hal_rotaryio_incrementalencoder_set_position(rotaryio_incrementalencoder_obj_t *self,
                                                         vx_int_t position) {
    self->counter.position = (int32_t)position;
}

vx_int_t common_hal_rotaryio_incrementalencoder_get_divisor(rotaryio_incrementalencoder_obj_t *self) {
    return self->counter.divisor;
}

void common_hal_rotaryio_incrementalencoder_set_divisor(rotaryio_incrementalencoder_obj_t *self, vx_int_t divisor) {
    self->counter.divisor = (int8_t)divisor;
}
