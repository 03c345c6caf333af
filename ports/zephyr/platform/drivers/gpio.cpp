// The GPIO controllers: each of the fifteen drives its 32 pins on the
// simulated wires and turns their level changes into edge interrupts for
// the callbacks registered on it.
#include <zephyr/drivers/gpio.h>

#include <cerrno>

#include "ports/zephyr/platform/drivers/board_devices.h"
#include "ports/zephyr/platform/drivers/gpio_irq.h"
#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "sim/hw.h"

// Maps pin calls on a controller to numbered simulated wires, controller index times 32 plus pin,
// and routes wire edges back the other way. A device's data points at its entry in g_gpio, which
// holds that index and the interrupt set the gpio_irq functions work on. Configuring, setting and
// reading go straight to the wire; on_edge splits a wire number into controller and bit and fires
// the callbacks. No edge reaches on_edge until z_gpio_init has installed it.
extern const device *const z_gpio_devices[15];

namespace {

struct gpio_data {
    unsigned index;  // controller number in the wires' order
    gpio_irq_set irq;
};

// The position in this array must equal the index stored in the entry: on_edge finds the entry by
// position, while the pin calls compute the wire from the index. The interrupt sets start zeroed,
// with no callbacks and every pin's interrupt off.
gpio_data g_gpio[15] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}, {12}, {13}, {14}};

gpio_data *data_of(const device *port) {
    return (gpio_data *)port->data;
}

// An edge on any pin: every callback of its controller that covers the pin,
// if the pin's interrupt is enabled for that direction.
void on_edge(void *, unsigned pin, int level, uint64_t) {
    // The handler gets a wire number across all controllers. Wire 37 gives controller 37 / 32 = 1,
    // labelled gpio2, and bit 1 << 5.
    unsigned c = pin / 32;
    uint32_t bit = 1u << (pin % 32);
    gpio_data *d = &g_gpio[c];
    // The new level is passed as a mask holding just this pin, so a rise is matched against the
    // rising set and a fall against the falling set. The result is either this one bit or zero.
    uint32_t edges = gpio_irq_edges(&d->irq, bit, level ? bit : 0);
    if (edges != 0) {
        gpio_irq_fire(z_gpio_devices[c], &d->irq, edges);
    }
}

}  // namespace

// The extern declaration comes first because a const object at namespace scope would otherwise
// have internal linkage, and other files could not link to the device. The api field stays null,
// since the calls below reach the state through data.
#define GPIO_DEVICE(label, i) extern const device z_device_dt_label_##label; const device z_device_dt_label_##label = {#label, nullptr, nullptr, &g_gpio[i], nullptr};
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

extern const device *const z_gpio_devices[15] = {
    &z_device_dt_label_gpio1,  &z_device_dt_label_gpio2,  &z_device_dt_label_gpio3,  &z_device_dt_label_gpio4,
    &z_device_dt_label_gpio5,  &z_device_dt_label_gpio6,  &z_device_dt_label_gpio7,  &z_device_dt_label_gpio8,
    &z_device_dt_label_gpio9,  &z_device_dt_label_gpio10, &z_device_dt_label_gpio11, &z_device_dt_label_gpio12,
    &z_device_dt_label_gpio13, &z_device_dt_label_fgpio2, &z_device_dt_label_fgpio3,
};

void z_gpio_init() {
    sim_pin_set_irq_handler(on_edge, nullptr);
}

int gpio_pin_configure(const device *port, gpio_pin_t pin, gpio_flags_t flags) {
    z_point();
    if (port == nullptr || pin >= 32) {
        return -EINVAL;
    }
    // A pin cannot pull both ways; this and the next check refuse before the wire is touched, so
    // the old configuration stays in force.
    if ((flags & GPIO_PULL_UP) && (flags & GPIO_PULL_DOWN)) {
        return -ENOTSUP;
    }
    if ((flags & GPIO_SINGLE_ENDED) && !(flags & GPIO_LINE_OPEN_DRAIN)) {
        return -ENOTSUP;  // open source: the controller has none
    }
    unsigned wire = data_of(port)->index * 32 + pin;
    // Starting from a copy of the current configuration keeps the output value when neither
    // initial level flag is given.
    sim_gpio_config_t c = *sim_pin_config(wire);
    c.output = (flags & GPIO_OUTPUT) != 0;
    // Open drain applies to outputs only; an input with the single-ended flags is configured as a
    // plain input.
    c.open_drain = c.output && (flags & GPIO_SINGLE_ENDED) != 0;
    c.pull_up = (flags & GPIO_PULL_UP) != 0;
    c.pull_down = (flags & GPIO_PULL_DOWN) != 0;
    if (flags & GPIO_OUTPUT_INIT_LOW) {
        c.value = (flags & GPIO_ACTIVE_LOW) != 0;
    } else if (flags & GPIO_OUTPUT_INIT_HIGH) {
        c.value = (flags & GPIO_ACTIVE_LOW) == 0;
    }
    unsigned key = irq_lock();
    sim_pin_configure(wire, &c);
    irq_unlock(key);
    return 0;
}

int gpio_pin_set_raw(const device *port, gpio_pin_t pin, int value) {
    z_point();
    if (port == nullptr || pin >= 32) {
        return -EINVAL;
    }
    unsigned key = irq_lock();
    sim_pin_set(data_of(port)->index * 32 + pin, value != 0);
    irq_unlock(key);
    return 0;
}

int gpio_pin_set(const device *port, gpio_pin_t pin, int value) {
    return gpio_pin_set_raw(port, pin, value);
}

int gpio_pin_get_raw(const device *port, gpio_pin_t pin) {
    z_point();
    if (port == nullptr || pin >= 32) {
        return -EINVAL;
    }
    return sim_pin_level(data_of(port)->index * 32 + pin);
}

int gpio_pin_get(const device *port, gpio_pin_t pin) {
    return gpio_pin_get_raw(port, pin);
}

int gpio_pin_toggle(const device *port, gpio_pin_t pin) {
    if (port == nullptr || pin >= 32) {
        return -EINVAL;
    }
    // This flips the configured output value, not the level read from the wire, which can differ
    // on an open-drain pin that something else holds low. The check above has to come first
    // because the port is dereferenced here.
    return gpio_pin_set_raw(port, pin, !sim_pin_config(data_of(port)->index * 32 + pin)->value);
}

int gpio_pin_interrupt_configure(const device *port, gpio_pin_t pin, gpio_flags_t flags) {
    z_point();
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
