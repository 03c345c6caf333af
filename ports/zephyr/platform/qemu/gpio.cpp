// The board's fifteen GPIO controllers on the emulated machine, which has
// none of their pins: each controller keeps its pins' set-up as the chip's
// registers would, and every pin is a pad with nothing attached. An output
// reads back the level it drives, an input the level its pull gives it
// (low when it floats). A pin whose level changes (its own drive or pull)
// raises its edge interrupt like a real pad, with interrupts masked in
// place of the controller's handler.
#include <zephyr/drivers/gpio.h>

#include <cerrno>

#include <zephyr/irq.h>

#include "ports/zephyr/platform/drivers/gpio_irq.h"

namespace {

struct gpio_data {
    gpio_irq_set irq;
    uint32_t output;      // pins driven
    uint32_t open_drain;  // driven pins that only pull low
    uint32_t value;       // driven levels
    uint32_t pull_up;
    uint32_t pull_down;
    uint32_t level;       // what each pad is at
};

gpio_data g_gpio[15];

gpio_data *data_of(const device *port) {
    return (gpio_data *)port->data;
}

// Recomputes the pads' levels and runs the callbacks of the pins whose
// interrupt covers the edge. Called with interrupts masked.
void settle(const device *port) {
    gpio_data *d = data_of(port);
    uint32_t push = d->output & ~d->open_drain;
    uint32_t low_drive = d->output & d->open_drain & ~d->value;
    uint32_t level = (push & d->value) | (~d->output & d->pull_up) | (d->open_drain & d->output & d->value & d->pull_up);
    level &= ~low_drive;
    uint32_t changed = level ^ d->level;
    d->level = level;
    uint32_t edges = gpio_irq_edges(&d->irq, changed, level);
    if (edges != 0) {
        gpio_irq_fire(port, &d->irq, edges);
    }
}

void set_bit(uint32_t &word, uint32_t bit, bool on) {
    word = on ? (word | bit) : (word & ~bit);
}

}  // namespace

#define GPIO_DEVICE(label, i)                                 \
    extern const device z_device_dt_label_##label;           \
    const device z_device_dt_label_##label = {#label, nullptr, nullptr, &g_gpio[i], nullptr};
GPIO_DEVICE(gpio1, 0)
GPIO_DEVICE(gpio2, 1)
GPIO_DEVICE(gpio3, 2)
GPIO_DEVICE(gpio4, 3)
GPIO_DEVICE(gpio5, 4)
GPIO_DEVICE(gpio6, 5)
GPIO_DEVICE(gpio7, 6)
GPIO_DEVICE(gpio8, 7)
GPIO_DEVICE(gpio9, 8)
GPIO_DEVICE(gpio10, 9)
GPIO_DEVICE(gpio11, 10)
GPIO_DEVICE(gpio12, 11)
GPIO_DEVICE(gpio13, 12)
GPIO_DEVICE(fgpio2, 13)
GPIO_DEVICE(fgpio3, 14)

int gpio_pin_configure(const device *port, gpio_pin_t pin, gpio_flags_t flags) {
    if (port == nullptr || pin >= 32) {
        return -EINVAL;
    }
    if ((flags & GPIO_PULL_UP) && (flags & GPIO_PULL_DOWN)) {
        return -ENOTSUP;
    }
    if ((flags & GPIO_SINGLE_ENDED) && !(flags & GPIO_LINE_OPEN_DRAIN)) {
        return -ENOTSUP;  // open source: the controller has none
    }
    gpio_data *d = data_of(port);
    uint32_t bit = 1u << pin;
    bool output = (flags & GPIO_OUTPUT) != 0;
    unsigned key = irq_lock();
    set_bit(d->output, bit, output);
    set_bit(d->open_drain, bit, output && (flags & GPIO_SINGLE_ENDED) != 0);
    set_bit(d->pull_up, bit, (flags & GPIO_PULL_UP) != 0);
    set_bit(d->pull_down, bit, (flags & GPIO_PULL_DOWN) != 0);
    if (flags & GPIO_OUTPUT_INIT_LOW) {
        set_bit(d->value, bit, (flags & GPIO_ACTIVE_LOW) != 0);
    } else if (flags & GPIO_OUTPUT_INIT_HIGH) {
        set_bit(d->value, bit, (flags & GPIO_ACTIVE_LOW) == 0);
    }
    settle(port);
    irq_unlock(key);
    return 0;
}

int gpio_pin_set_raw(const device *port, gpio_pin_t pin, int value) {
    if (port == nullptr || pin >= 32) {
        return -EINVAL;
    }
    unsigned key = irq_lock();
    set_bit(data_of(port)->value, 1u << pin, value != 0);
    settle(port);
    irq_unlock(key);
    return 0;
}

int gpio_pin_set(const device *port, gpio_pin_t pin, int value) {
    return gpio_pin_set_raw(port, pin, value);
}

int gpio_pin_get_raw(const device *port, gpio_pin_t pin) {
    if (port == nullptr || pin >= 32) {
        return -EINVAL;
    }
    return (data_of(port)->level >> pin) & 1;
}

int gpio_pin_get(const device *port, gpio_pin_t pin) {
    return gpio_pin_get_raw(port, pin);
}

int gpio_pin_toggle(const device *port, gpio_pin_t pin) {
    if (port == nullptr || pin >= 32) {
        return -EINVAL;
    }
    return gpio_pin_set_raw(port, pin, !((data_of(port)->value >> pin) & 1));
}

int gpio_pin_interrupt_configure(const device *port, gpio_pin_t pin, gpio_flags_t flags) {
    if (port == nullptr || pin >= 32) {
        return -EINVAL;
    }
    return gpio_irq_configure(&data_of(port)->irq, pin, flags);
}

int gpio_add_callback(const device *port, gpio_callback *callback) {
    if (port == nullptr || callback == nullptr) {
        return -EINVAL;
    }
    return gpio_irq_add_callback(&data_of(port)->irq, callback);
}

int gpio_remove_callback(const device *port, gpio_callback *callback) {
    if (port == nullptr || callback == nullptr) {
        return -EINVAL;
    }
    return gpio_irq_remove_callback(&data_of(port)->irq, callback);
}
