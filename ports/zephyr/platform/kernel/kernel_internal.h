// What the kernel's objects share: the scheduler's blocking and waking, the
// timeout list and the preemption point every kernel call starts with.
#pragma once

#include <zephyr/kernel.h>

enum : uint8_t {
    Z_THREAD_READY = 1,    // in the ready queue (or running)
    Z_THREAD_PENDING = 2,  // waiting on a wait queue (maybe with a timeout)
    Z_THREAD_SLEEPING = 4, // waiting for its timeout only
    Z_THREAD_DEAD = 8,
    Z_THREAD_NEW = 16,     // created with a delay, not started yet
};

#define Z_NS_PER_TICK (1000000000ull / CONFIG_SYS_CLOCK_TICKS_PER_SEC)

// Every kernel call is a place where the processor can be interrupted.
void z_point();

// Current tick and the absolute tick at which a timeout started now ends
// (UINT64_MAX: never; the current tick for no wait or a past deadline).
uint64_t z_tick_get();
uint64_t z_timeout_deadline(k_timeout_t timeout);

void z_timeout_add(_timeout *t, uint64_t deadline, void (*fn)(_timeout *t));
void z_timeout_abort(_timeout *t);

// Blocks the current thread on wq (null: no queue, only the timeout) until
// woken or timed out, releasing key while it waits. Returns the thread's
// swap_retval: what the waker set, or -EAGAIN on timeout.
int z_pend_curr(unsigned key, _wait_q_t *wq, k_timeout_t timeout);
// The first waiter of wq, removed from the queue and its timeout cancelled;
// null when none. The caller sets its swap_retval and readies it.
k_thread *z_unpend_first(_wait_q_t *wq);
void z_unpend(k_thread *t);
void z_ready(k_thread *t);
// Gives the processor to a higher-priority ready thread if the current one
// may be preempted, then restores key.
void z_reschedule(unsigned key);
k_thread *z_current();
// Reorders a thread after a priority change.
void z_set_prio(k_thread *t, int prio);
// Waiters in priority order: the first one after t (null: from the head).
inline k_thread *z_waitq_next(_wait_q_t *wq, k_thread *t) { return t == nullptr ? wq->head : t->next; }

// Connects the injected-fault line.
void z_fatal_init();
