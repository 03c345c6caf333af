// DigitalInOut on the GPIO driver. The pin is claimed for as long as the
// object holds it; a construction that fails releases it again.
#include "shared-bindings/digitalio/DigitalInOut.h"

#include <zephyr/drivers/gpio.h>
#include <zephyr/sys/printk.h>

// Drives one GPIO pin through the kernel's GPIO driver and keeps a copy of its settings in the
// object. Construction records the defaults and configures a plain input; the two switch calls
// store the new direction, then leave the driver work to the pull, drive mode and value setters. A
// null pin marks the object as released, which is also how a failed construction leaves it. The
// setters, and reading an input, use the pin without testing it, so they need an object that still
// holds one.
digitalinout_result_t common_hal_digitalio_digitalinout_construct(digitalio_digitalinout_obj_t *self,
                                                                  const mcu_pin_obj_t *pin) {
    claim_pin(pin);
    self->pin = pin;
    self->value = false;
    self->drive_mode = DRIVE_MODE_PUSH_PULL;
    self->pull = PULL_NONE;
    self->direction = DIRECTION_INPUT;
    if (!device_is_ready(pin->port)) {
        printk("Port device not ready\n");
        reset_pin(pin);
        self->pin = nullptr;
        return DIGITALINOUT_PIN_BUSY;
    }
    if (gpio_pin_configure(pin->port, pin->number, GPIO_INPUT) != 0) {
        reset_pin(pin);
        self->pin = nullptr;
        return DIGITALINOUT_PIN_BUSY;
    }
    return DIGITALINOUT_OK;
}

bool common_hal_digitalio_digitalinout_deinited(digitalio_digitalinout_obj_t *self) {
    return self->pin == nullptr;
}

// The null test makes a second call do nothing. On this port reset_pin has an empty body, so
// clearing the pin is what records the release, and the driver keeps the pin's last configuration.
void common_hal_digitalio_digitalinout_deinit(digitalio_digitalinout_obj_t *self) {
    if (self->pin != nullptr) {
        reset_pin(self->pin);
        self->pin = nullptr;
    }
}

digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_input(digitalio_digitalinout_obj_t *self,
                                                                        digitalio_pull_t pull) {
    self->direction = DIRECTION_INPUT;
    common_hal_digitalio_digitalinout_set_pull(self, pull);
    return DIGITALINOUT_OK;
}

digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_output(digitalio_digitalinout_obj_t *self,
                                                                         bool value,
                                                                         digitalio_drive_mode_t drive_mode) {
    self->direction = DIRECTION_OUTPUT;
    // Configured straight at the new level, so the pin shows no glitch.
    self->value = value;
    // Must come after the value is stored, because the drive mode setter takes the initial level
    // from self->value. With value true and open drain, the pin is configured as output, initially
    // high, open drain.
    common_hal_digitalio_digitalinout_set_drive_mode(self, drive_mode);
    common_hal_digitalio_digitalinout_set_value(self, value);
    return DIGITALINOUT_OK;
}

digitalio_direction_t common_hal_digitalio_digitalinout_get_direction(digitalio_digitalinout_obj_t *self) {
    return self->direction;
}

void common_hal_digitalio_digitalinout_set_value(digitalio_digitalinout_obj_t *self, bool value) {
    int rc = gpio_pin_set(self->pin->port, self->pin->number, value);
    if (rc != 0) {
        printk("Failed to set value %d\n", rc);
    }
    self->value = value;
}

bool common_hal_digitalio_digitalinout_get_value(digitalio_digitalinout_obj_t *self) {
    // An output answers from the stored value without asking the driver, so an open-drain line
    // held low from outside still reads as the value last set.
    if (self->direction == DIRECTION_OUTPUT) {
        return self->value;
    }
    // The driver returns 1, 0 or a negative error; comparing with 1 turns an error into false
    // instead of true.
    return gpio_pin_get(self->pin->port, self->pin->number) == 1;
}

digitalinout_result_t common_hal_digitalio_digitalinout_set_drive_mode(digitalio_digitalinout_obj_t *self,
                                                                       digitalio_drive_mode_t drive_mode) {
    // The output keeps its current level while the mode changes.
    gpio_flags_t flags = GPIO_OUTPUT | (self->value ? GPIO_OUTPUT_INIT_HIGH : GPIO_OUTPUT_INIT_LOW);
    if (drive_mode == DRIVE_MODE_OPEN_DRAIN) {
        flags |= GPIO_OPEN_DRAIN;
    }
    int rc = gpio_pin_configure(self->pin->port, self->pin->number, flags);
    if (rc != 0) {
        printk("Failed to set drive mode %d\n", rc);
        return DIGITALINOUT_PIN_BUSY;
    }
    // Reached only once the driver has accepted the flags, so after a failure the getter still
    // reports the earlier mode.
    self->drive_mode = drive_mode;
    return DIGITALINOUT_OK;
}

digitalio_drive_mode_t common_hal_digitalio_digitalinout_get_drive_mode(digitalio_digitalinout_obj_t *self) {
    return self->drive_mode;
}

digitalinout_result_t common_hal_digitalio_digitalinout_set_pull(digitalio_digitalinout_obj_t *self,
                                                                 digitalio_pull_t pull) {
    // The flags are built afresh on each call, so PULL_NONE, which adds no bit, removes an earlier
    // pull.
    gpio_flags_t flags = GPIO_INPUT;
    if (pull == PULL_UP) {
        flags |= GPIO_PULL_UP;
    } else if (pull == PULL_DOWN) {
        flags |= GPIO_PULL_DOWN;
    }
    if (gpio_pin_configure(self->pin->port, self->pin->number, flags) != 0) {
        return DIGITALINOUT_INVALID_PULL;
    }
    self->pull = pull;
    return DIGITALINOUT_OK;
}

digitalio_pull_t common_hal_digitalio_digitalinout_get_pull(digitalio_digitalinout_obj_t *self) {
    return self->pull;
}
