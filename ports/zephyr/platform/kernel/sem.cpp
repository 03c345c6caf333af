// Counting semaphores.
#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "ports/zephyr/platform/kernel/poll_internal.h"

// Keeps a count between zero and a limit, and hands units straight to waiting threads. Take lowers
// the count or queues the caller, give serves the first waiter before it raises the count, and
// reset empties both the count and the queue. Those three work under the interrupt lock.
int k_sem_init(k_sem *sem, unsigned int initial_count, unsigned int limit) {
    if (limit == 0 || initial_count > limit) {
        return -EINVAL;
    }
    sem->count = initial_count;
    sem->limit = limit;
    sem->wait_q = {};
    sem->pollers = {};
    return 0;
}

int k_sem_take(k_sem *sem, k_timeout_t timeout) {
    z_point();
    unsigned key = irq_lock();
    if (sem->count > 0) {
        sem->count--;
        irq_unlock(key);
        return 0;
    }
    if (K_TIMEOUT_EQ(timeout, K_NO_WAIT)) {
        irq_unlock(key);
        return -EBUSY;
    }
    return z_pend_curr(key, &sem->wait_q, timeout);
}

// A waiter takes the unit directly; otherwise the count rises to its limit
// and pollers hear of it.
void k_sem_give(k_sem *sem) {
    z_point();
    unsigned key = irq_lock();
    if (k_thread *w = z_unpend_first(&sem->wait_q)) {
        // The count stays untouched, so no other thread can take this unit before the waiter runs.
        w->swap_retval = 0;
        z_ready(w);
        z_reschedule(key);
        return;
    }
    // At the limit the extra unit is dropped: with limit 1 and count 1, the count stays 1.
    if (sem->count < sem->limit) {
        sem->count++;
    }
    bool woke = z_poll_notify(&sem->pollers, K_POLL_STATE_SEM_AVAILABLE);
    if (woke) {
        z_reschedule(key);
    } else {
        irq_unlock(key);
    }
}

void k_sem_reset(k_sem *sem) {
    unsigned key = irq_lock();
    sem->count = 0;
    bool woke = false;
    // Every waiter is made ready before the single reschedule.
    while (k_thread *w = z_unpend_first(&sem->wait_q)) {
        w->swap_retval = -EAGAIN;
        z_ready(w);
        woke = true;
    }
    if (woke) {
        z_reschedule(key);
    } else {
        irq_unlock(key);
    }
}

unsigned int k_sem_count_get(k_sem *sem) {
    return sem->count;
}
