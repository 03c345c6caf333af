// Polling: waiting for the first of several signals or semaphores.
#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "ports/zephyr/platform/kernel/poll_internal.h"

namespace {

// Lets one thread wait on several objects by linking each of its events into the poller list of
// that event's object. k_poll first samples the objects and registers only if none is ready;
// z_poll_notify then walks an object's list, records the state and wakes the pollers, and k_poll
// takes its events off the lists before it returns. Sampling and registering happen under one
// interrupt lock, so a raise cannot slip in unseen between them.
_poller_list *list_of(k_poll_event *e) {
    switch (e->type) {
        case K_POLL_TYPE_SIGNAL:
            return &e->signal->pollers;
        case K_POLL_TYPE_SEM_AVAILABLE:
            return &e->sem->pollers;
        default:
            return nullptr;
    }
}

uint32_t ready_state(k_poll_event *e) {
    switch (e->type) {
        case K_POLL_TYPE_SIGNAL:
            return e->signal->signaled ? K_POLL_STATE_SIGNALED : 0;
        case K_POLL_TYPE_SEM_AVAILABLE:
            return e->sem->count > 0 ? K_POLL_STATE_SEM_AVAILABLE : 0;
        default:
            return 0;
    }
}

// Searches the list for e, since later pollers are linked in ahead of it. Events of an unknown
// type have no list and were not linked.
void unregister(k_poll_event *e) {
    _poller_list *list = list_of(e);
    if (list == nullptr) {
        return;
    }
    for (k_poll_event **pp = &list->head; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == e) {
            *pp = e->next;
            break;
        }
    }
    e->next = nullptr;
    e->poller = nullptr;
}

}  // namespace

bool z_poll_notify(_poller_list *list, uint32_t state) {
    bool woke = false;
    for (k_poll_event *e = list->head; e != nullptr; e = e->next) {
        e->state |= state;
        k_thread *t = e->poller;
        // A thread polling several objects may already have been woken through another one; it is
        // then no longer pending and must not enter the ready queue twice.
        if (t != nullptr && (t->state & Z_THREAD_PENDING)) {
            z_unpend(t);
            t->swap_retval = 0;
            z_ready(t);
            woke = true;
        }
    }
    return woke;
}

void k_poll_event_init(k_poll_event *event, uint32_t type, int mode, void *obj) {
    event->next = nullptr;
    event->poller = nullptr;
    event->tag = 0;
    event->type = type;
    event->state = K_POLL_STATE_NOT_READY;
    event->mode = (uint32_t)mode;
    event->obj = obj;
}

int k_poll(k_poll_event *events, int num_events, k_timeout_t timeout) {
    z_point();
    unsigned key = irq_lock();
    bool any = false;
    for (int i = 0; i < num_events; i++) {
        events[i].state = ready_state(&events[i]);
        any |= events[i].state != 0;
    }
    if (any) {
        irq_unlock(key);
        return 0;
    }
    if (K_TIMEOUT_EQ(timeout, K_NO_WAIT)) {
        irq_unlock(key);
        return -EAGAIN;
    }
    k_thread *self = z_current();
    for (int i = 0; i < num_events; i++) {
        _poller_list *list = list_of(&events[i]);
        if (list != nullptr) {
            events[i].poller = self;
            events[i].next = list->head;
            list->head = &events[i];
        }
    }
    // No object's wait queue: the thread waits on a queue of its own.
    _wait_q_t own = {};
    int r = z_pend_curr(key, &own, timeout);
    key = irq_lock();
    // Needed after a timeout as well as after a wake: the events belong to the caller, and an
    // object's list must not point to them once k_poll has returned.
    for (int i = 0; i < num_events; i++) {
        unregister(&events[i]);
    }
    irq_unlock(key);
    return r == 0 ? 0 : -EAGAIN;
}

void k_poll_signal_init(k_poll_signal *sig) {
    sig->pollers = {};
    sig->signaled = 0;
    sig->result = 0;
}

void k_poll_signal_reset(k_poll_signal *sig) {
    sig->signaled = 0;
}

void k_poll_signal_check(k_poll_signal *sig, unsigned int *signaled, int *result) {
    *signaled = sig->signaled;
    *result = sig->result;
}

int k_poll_signal_raise(k_poll_signal *sig, int result) {
    z_point();
    unsigned key = irq_lock();
    sig->result = result;
    // Stays set until k_poll_signal_reset, so a k_poll that starts after the raise returns at
    // once.
    sig->signaled = 1;
    if (z_poll_notify(&sig->pollers, K_POLL_STATE_SIGNALED)) {
        z_reschedule(key);
    } else {
        irq_unlock(key);
    }
    return 0;
}
