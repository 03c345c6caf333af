// Event objects: 32 bits that threads wait on, any or all of a mask.
#include "ports/zephyr/platform/kernel/kernel_internal.h"

namespace {

// swap_word of a waiter holds its mask; swap_data (as an integer) says
// whether it waits for all bits.
bool satisfied(uint32_t events, k_thread *w) {
    uint32_t want = w->swap_word;
    bool all = w->swap_data != nullptr;
    return all ? (events & want) == want : (events & want) != 0;
}

// Replaces the bits under mask and wakes every waiter now satisfied, with
// the bits it matched as its result.
uint32_t event_update(k_event *event, uint32_t events, uint32_t mask) {
    z_point();
    unsigned key = irq_lock();
    uint32_t prev = event->events;
    event->events = (prev & ~mask) | (events & mask);
    bool woke = false;
    k_thread *w = event->wait_q.head;
    while (w != nullptr) {
        k_thread *next = w->next;
        if (satisfied(event->events, w)) {
            z_unpend(w);
            w->swap_retval = 0;
            w->swap_word = event->events & w->swap_word;
            z_ready(w);
            woke = true;
        }
        w = next;
    }
    if (woke) {
        z_reschedule(key);
    } else {
        irq_unlock(key);
    }
    return prev;
}

uint32_t event_wait(k_event *event, uint32_t events, bool all, bool reset, k_timeout_t timeout) {
    z_point();
    unsigned key = irq_lock();
    if (reset) {
        event->events = 0;
    }
    uint32_t match = event->events & events;
    if (all ? match == events : match != 0) {
        irq_unlock(key);
        return match;
    }
    if (K_TIMEOUT_EQ(timeout, K_NO_WAIT)) {
        irq_unlock(key);
        return 0;
    }
    k_thread *self = z_current();
    self->swap_word = events;
    self->swap_data = all ? (void *)1 : nullptr;
    int r = z_pend_curr(key, &event->wait_q, timeout);
    return r == 0 ? self->swap_word : 0;
}

}  // namespace

void k_event_init(k_event *event) {
    event->events = 0;
    event->wait_q = {};
}

uint32_t k_event_post(k_event *event, uint32_t events) {
    return event_update(event, events, events);
}

uint32_t k_event_set(k_event *event, uint32_t events) {
    return event_update(event, events, 0xffffffffu);
}

uint32_t k_event_set_masked(k_event *event, uint32_t events, uint32_t events_mask) {
    return event_update(event, events, events_mask);
}

uint32_t k_event_clear(k_event *event, uint32_t events) {
    return event_update(event, 0, events);
}

uint32_t k_event_wait(k_event *event, uint32_t events, bool reset, k_timeout_t timeout) {
    return event_wait(event, events, false, reset, timeout);
}

uint32_t k_event_wait_all(k_event *event, uint32_t events, bool reset, k_timeout_t timeout) {
    return event_wait(event, events, true, reset, timeout);
}
