// Mutexes: recursive for their owner, with priority inheritance.
#include "ports/zephyr/platform/kernel/kernel_internal.h"

namespace {

// The owner runs at the better of its own priority and its best waiter's.
void update_owner_prio(k_mutex *mutex) {
    k_thread *owner = mutex->owner;
    if (owner == nullptr) {
        return;
    }
    int prio = owner->base_prio;
    if (mutex->wait_q.head != nullptr && mutex->wait_q.head->prio < prio) {
        prio = mutex->wait_q.head->prio;
    }
    z_set_prio(owner, prio);
}

}  // namespace

int k_mutex_init(k_mutex *mutex) {
    mutex->owner = nullptr;
    mutex->lock_count = 0;
    mutex->wait_q = {};
    return 0;
}

int k_mutex_lock(k_mutex *mutex, k_timeout_t timeout) {
    z_point();
    if (k_is_in_isr()) {
        return -EPERM;
    }
    unsigned key = irq_lock();
    k_thread *self = z_current();
    if (mutex->owner == nullptr || mutex->owner == self) {
        mutex->owner = self;
        mutex->lock_count++;
        irq_unlock(key);
        return 0;
    }
    if (K_TIMEOUT_EQ(timeout, K_NO_WAIT)) {
        irq_unlock(key);
        return -EBUSY;
    }
    // Queue first so that the owner sees this waiter's priority.
    int r;
    {
        uint64_t deadline = z_timeout_deadline(timeout);
        if (deadline != UINT64_MAX && deadline <= z_tick_get()) {
            irq_unlock(key);
            return -EAGAIN;
        }
        if (mutex->owner->prio > self->prio) {
            z_set_prio(mutex->owner, self->prio);
        }
        r = z_pend_curr(key, &mutex->wait_q, timeout);
    }
    if (r != 0) {
        key = irq_lock();
        update_owner_prio(mutex);
        irq_unlock(key);
        return -EAGAIN;
    }
    return 0;
}

// The last unlock hands the mutex to the best waiter, which owns it when it
// runs again.
int k_mutex_unlock(k_mutex *mutex) {
    z_point();
    unsigned key = irq_lock();
    k_thread *self = z_current();
    if (mutex->owner == nullptr) {
        irq_unlock(key);
        return -EINVAL;
    }
    if (mutex->owner != self) {
        irq_unlock(key);
        return -EPERM;
    }
    if (--mutex->lock_count > 0) {
        irq_unlock(key);
        return 0;
    }
    z_set_prio(self, self->base_prio);
    k_thread *next = z_unpend_first(&mutex->wait_q);
    mutex->owner = next;
    if (next == nullptr) {
        irq_unlock(key);
        return 0;
    }
    mutex->lock_count = 1;
    next->swap_retval = 0;
    z_ready(next);
    update_owner_prio(mutex);
    z_reschedule(key);
    return 0;
}
