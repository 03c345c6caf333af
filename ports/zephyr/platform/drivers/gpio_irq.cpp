// A GPIO controller's edge interrupts and callback list (gpio_irq.h).
#include "ports/zephyr/platform/drivers/gpio_irq.h"

#include <cerrno>

#include <zephyr/irq.h>

// Keeps one controller's interrupt masks and its singly linked callback list, with one mask bit
// per pin. Configuring sets the masks that gpio_irq_edges tests, and gpio_irq_fire then walks the
// list for the edges that passed. Changes are made with interrupts locked, so an edge handler
// cannot see a half-updated mask or list. Pins must be below 32, which the caller checks.
int gpio_irq_configure(gpio_irq_set *s, gpio_pin_t pin, gpio_flags_t flags) {
    uint32_t bit = 1u << pin;
    unsigned key = irq_lock();
    // Clearing first makes a new configuration replace the old edges instead of adding to them. It
    // also leaves the interrupt off when a level request is refused below.
    s->enabled &= ~bit;
    s->rising &= ~bit;
    s->falling &= ~bit;
    if ((flags & GPIO_INT_ENABLE) && !(flags & GPIO_INT_DISABLE)) {
        if (!(flags & GPIO_INT_EDGE)) {
            irq_unlock(key);
            return -ENOTSUP;  // level interrupts are not wired up
        }
        s->enabled |= bit;
        if (flags & GPIO_INT_HIGH_1) {
            s->rising |= bit;
        }
        if (flags & GPIO_INT_LOW_0) {
            s->falling |= bit;
        }
    }
    irq_unlock(key);
    return 0;
}

int gpio_irq_add_callback(gpio_irq_set *s, gpio_callback *callback) {
    unsigned key = irq_lock();
    // Adding a callback that is already listed succeeds without linking it again; a second link
    // would turn the list into a loop.
    for (gpio_callback *cb = s->callbacks; cb != nullptr; cb = (gpio_callback *)cb->node.next) {
        if (cb == callback) {
            irq_unlock(key);
            return 0;
        }
    }
    // New callbacks go to the front, so the latest one added runs first.
    callback->node.next = (sys_snode_t *)s->callbacks;
    s->callbacks = callback;
    irq_unlock(key);
    return 0;
}

int gpio_irq_remove_callback(gpio_irq_set *s, gpio_callback *callback) {
    unsigned key = irq_lock();
    // Walking the links rather than the nodes lets the first entry be removed in the same way as
    // any other.
    for (gpio_callback **p = &s->callbacks; *p != nullptr; p = (gpio_callback **)&(*p)->node.next) {
        if (*p == callback) {
            *p = (gpio_callback *)callback->node.next;
            callback->node.next = nullptr;
            irq_unlock(key);
            return 0;
        }
    }
    irq_unlock(key);
    return -EINVAL;
}

void gpio_irq_fire(const device *port, const gpio_irq_set *s, uint32_t pins) {
    // A handler may remove its own callback: the next one is taken first.
    for (gpio_callback *cb = s->callbacks; cb != nullptr;) {
        gpio_callback *next = (gpio_callback *)cb->node.next;
        if (cb->pin_mask & pins) {
            cb->handler(port, cb, cb->pin_mask & pins);
        }
        cb = next;
    }
}
