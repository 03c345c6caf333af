// Message queues of fixed-size messages in a caller's ring buffer. A waiting
// reader or writer gets its message copied directly (its buffer is its
// swap_data).
#include <cstring>

#include "ports/zephyr/platform/kernel/kernel_internal.h"

// Passes messages between threads by copying them through a ring, or straight into a waiting
// reader's buffer when the ring is empty. One wait_q serves both sides, and used_msgs tells which
// side is queued there: readers at 0, writers at max_msgs. It also tells full from empty, as
// read_ptr equals write_ptr in both cases. Put, get and purge update the queue with interrupts
// masked and let woken threads run only afterwards.
void k_msgq_init(k_msgq *msgq, char *buffer, size_t msg_size, uint32_t max_msgs) {
    msgq->wait_q = {};
    msgq->msg_size = msg_size;
    msgq->max_msgs = max_msgs;
    msgq->buffer_start = buffer;
    msgq->buffer_end = buffer + msg_size * max_msgs;
    msgq->read_ptr = buffer;
    msgq->write_ptr = buffer;
    msgq->used_msgs = 0;
}

int k_msgq_put(k_msgq *msgq, const void *data, k_timeout_t timeout) {
    z_point();
    unsigned key = irq_lock();
    if (msgq->used_msgs == 0 && msgq->wait_q.head != nullptr) {
        // Readers wait only when the queue is empty.
        k_thread *r = z_unpend_first(&msgq->wait_q);
        memcpy(r->swap_data, data, msgq->msg_size);
        r->swap_retval = 0;
        z_ready(r);
        z_reschedule(key);
        return 0;
    }
    if (msgq->used_msgs < msgq->max_msgs) {
        memcpy(msgq->write_ptr, data, msgq->msg_size);
        msgq->write_ptr += msgq->msg_size;
        // buffer_end is one past the last slot, so the pointer wraps before its next use: with
        // 8-byte messages and max_msgs 3, the third put from the start takes it to offset 24 and
        // back to 0.
        if (msgq->write_ptr == msgq->buffer_end) {
            msgq->write_ptr = msgq->buffer_start;
        }
        msgq->used_msgs++;
        irq_unlock(key);
        return 0;
    }
    if (K_TIMEOUT_EQ(timeout, K_NO_WAIT)) {
        irq_unlock(key);
        return -ENOMSG;
    }
    k_thread *self = z_current();
    // The caller's buffer must stay valid while it is blocked, because the get that makes room
    // copies from it. The cast drops const, but a writer's buffer is only read.
    self->swap_data = (void *)data;
    return z_pend_curr(key, &msgq->wait_q, timeout);
}

int k_msgq_get(k_msgq *msgq, void *data, k_timeout_t timeout) {
    z_point();
    unsigned key = irq_lock();
    if (msgq->used_msgs > 0) {
        memcpy(data, msgq->read_ptr, msgq->msg_size);
        msgq->read_ptr += msgq->msg_size;
        if (msgq->read_ptr == msgq->buffer_end) {
            msgq->read_ptr = msgq->buffer_start;
        }
        msgq->used_msgs--;
        // Writers wait only when the queue is full: the first one's message
        // takes the freed slot.
        if (k_thread *w = z_unpend_first(&msgq->wait_q)) {
            // In a full ring write_ptr stands on the slot just read, so this message lands there,
            // behind the older ones. For a ring of three, used_msgs goes 3, 2, 3.
            memcpy(msgq->write_ptr, w->swap_data, msgq->msg_size);
            msgq->write_ptr += msgq->msg_size;
            if (msgq->write_ptr == msgq->buffer_end) {
                msgq->write_ptr = msgq->buffer_start;
            }
            msgq->used_msgs++;
            w->swap_retval = 0;
            z_ready(w);
            z_reschedule(key);
            return 0;
        }
        irq_unlock(key);
        return 0;
    }
    if (K_TIMEOUT_EQ(timeout, K_NO_WAIT)) {
        irq_unlock(key);
        return -ENOMSG;
    }
    k_thread *self = z_current();
    self->swap_data = data;
    return z_pend_curr(key, &msgq->wait_q, timeout);
}

int k_msgq_peek(k_msgq *msgq, void *data) {
    unsigned key = irq_lock();
    if (msgq->used_msgs == 0) {
        irq_unlock(key);
        return -ENOMSG;
    }
    memcpy(data, msgq->read_ptr, msgq->msg_size);
    irq_unlock(key);
    return 0;
}

void k_msgq_purge(k_msgq *msgq) {
    unsigned key = irq_lock();
    bool woke = false;
    while (k_thread *w = z_unpend_first(&msgq->wait_q)) {
        // Waiting readers and writers alike return -ENOMSG. z_ready only queues them, so the ring
        // is emptied below before one of them can run.
        w->swap_retval = -ENOMSG;
        z_ready(w);
        woke = true;
    }
    msgq->used_msgs = 0;
    msgq->read_ptr = msgq->write_ptr;
    if (woke) {
        z_reschedule(key);
    } else {
        irq_unlock(key);
    }
}

uint32_t k_msgq_num_free_get(k_msgq *msgq) {
    return msgq->max_msgs - msgq->used_msgs;
}

uint32_t k_msgq_num_used_get(k_msgq *msgq) {
    return msgq->used_msgs;
}

void k_msgq_get_attrs(k_msgq *msgq, k_msgq_attrs *attrs) {
    attrs->msg_size = msgq->msg_size;
    attrs->max_msgs = msgq->max_msgs;
    attrs->used_msgs = msgq->used_msgs;
}
