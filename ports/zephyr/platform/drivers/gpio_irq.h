// A GPIO controller's edge interrupts: which pins interrupt on which edge,
// and the callbacks registered on the controller. Shared by the simulated
// board's controllers and the emulated machine's.
#pragma once

#include <zephyr/drivers/gpio.h>

struct gpio_irq_set {
    gpio_callback *callbacks;
    uint32_t enabled;
    uint32_t rising;
    uint32_t falling;
};

// gpio_pin_interrupt_configure for one pin (edge interrupts only).
int gpio_irq_configure(gpio_irq_set *s, gpio_pin_t pin, gpio_flags_t flags);
// gpio_add_callback / gpio_remove_callback on the controller's list.
int gpio_irq_add_callback(gpio_irq_set *s, gpio_callback *callback);
int gpio_irq_remove_callback(gpio_irq_set *s, gpio_callback *callback);

// Of the pins in changed, now at the levels in level, those whose
// interrupt covers the edge they made.
static inline uint32_t gpio_irq_edges(const gpio_irq_set *s, uint32_t changed, uint32_t level) {
    return changed & s->enabled & ((level & s->rising) | (~level & s->falling));
}

// Runs every callback of port that covers a pin of pins, with those pins.
void gpio_irq_fire(const device *port, const gpio_irq_set *s, uint32_t pins);
