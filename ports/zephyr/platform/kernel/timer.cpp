// Kernel timers: one-shot or periodic, expiring in interrupt context.
#include "ports/zephyr/platform/kernel/kernel_internal.h"

namespace {

// Runs timers on the kernel's timeout queue. Starting one queues its timeout, and each expiry
// raises a status count, calls the expiry function and wakes the waiters. Reading the status also
// clears it, so a caller gets the expiries since the last read or start. Stopping cancels the
// timeout and releases the waiters too.
k_timer *timer_of(_timeout *t) {
    return (k_timer *)((char *)t - offsetof(k_timer, timeout));
}

// The timer's expiry in the system clock interrupt: restart a periodic timer
// from its previous deadline (no drift), count, run the expiry function and
// release threads waiting in k_timer_status_sync.
void timer_expired(_timeout *t) {
    k_timer *timer = timer_of(t);
    if (timer->period > 0) {
        // With deadline 100 and period 10 the next deadline is 110, even if this runs at 103.
        // Rearming comes before the callback, so an expiry function that stops the timer cancels
        // the new timeout.
        z_timeout_add(&timer->timeout, t->deadline + (uint64_t)timer->period, timer_expired);
    }
    timer->status++;
    if (timer->expiry_fn != nullptr) {
        timer->expiry_fn(timer);
    }
    while (k_thread *w = z_unpend_first(&timer->wait_q)) {
        w->swap_retval = 0;
        z_ready(w);
    }
}

}  // namespace

void k_timer_init(k_timer *timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn) {
    timer->timeout = {};
    timer->wait_q = {};
    timer->expiry_fn = expiry_fn;
    timer->stop_fn = stop_fn;
    timer->period = 0;
    timer->status = 0;
    timer->user_data = nullptr;
}

void k_timer_start(k_timer *timer, k_timeout_t duration, k_timeout_t period) {
    z_point();
    if (K_TIMEOUT_EQ(duration, K_FOREVER)) {
        return;
    }
    unsigned key = irq_lock();
    // A zero or negative period makes the timer one-shot.
    timer->period = (period.ticks > 0) ? period.ticks : 0;
    timer->status = 0;
    z_timeout_add(&timer->timeout, z_timeout_deadline(duration), timer_expired);
    irq_unlock(key);
}

void k_timer_stop(k_timer *timer) {
    z_point();
    unsigned key = irq_lock();
    // Read before the abort, so that the stop function runs only for a timer that was still
    // pending.
    bool running = timer->timeout.linked;
    z_timeout_abort(&timer->timeout);
    if (running && timer->stop_fn != nullptr) {
        timer->stop_fn(timer);
    }
    bool woke = false;
    while (k_thread *w = z_unpend_first(&timer->wait_q)) {
        w->swap_retval = 0;
        z_ready(w);
        woke = true;
    }
    if (woke) {
        z_reschedule(key);
    } else {
        irq_unlock(key);
    }
}

uint32_t k_timer_status_get(k_timer *timer) {
    unsigned key = irq_lock();
    uint32_t s = timer->status;
    timer->status = 0;
    irq_unlock(key);
    return s;
}

uint32_t k_timer_status_sync(k_timer *timer) {
    z_point();
    unsigned key = irq_lock();
    // Waits only if nothing has expired yet and the timer is pending; otherwise no expiry would
    // come to end the wait.
    if (timer->status == 0 && timer->timeout.linked) {
        z_pend_curr(key, &timer->wait_q, K_FOREVER);
        // The wait gave up the lock, so it is taken again before the status is read and cleared.
        // After a stop the result can be 0.
        key = irq_lock();
    }
    uint32_t s = timer->status;
    timer->status = 0;
    irq_unlock(key);
    return s;
}

k_ticks_t k_timer_remaining_ticks(const k_timer *timer) {
    if (!timer->timeout.linked) {
        return 0;
    }
    uint64_t now = z_tick_get();
    // The comparison keeps the unsigned subtraction from wrapping once the deadline has passed.
    return timer->timeout.deadline > now ? (k_ticks_t)(timer->timeout.deadline - now) : 0;
}
