// The background-callback queue: a doubly linked list changed only with
// interrupts masked; callbacks run on the main thread with interrupts on.
#include "supervisor/shared/background_callback.h"

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "supervisor/port.h"

namespace {
volatile background_callback_t *callback_head;
volatile background_callback_t *callback_tail;
int background_prevention_count;
}  // namespace

void background_callback_add(background_callback_t *cb, background_callback_fun fun, void *data) {
    cb->fun = fun;
    cb->data = data;
    background_callback_add_core(cb);
}

// Appends cb unless it is queued already, then wakes the main thread. Safe
// in interrupt routines.
void background_callback_add_core(background_callback_t *cb) {
    common_hal_mcu_disable_interrupts();
    if (cb->prev == nullptr && callback_head != cb) {
        cb->next = nullptr;
        cb->prev = (background_callback_t *)callback_tail;
        if (callback_tail != nullptr) {
            callback_tail->next = cb;
        }
        if (callback_head == nullptr) {
            callback_head = cb;
        }
        callback_tail = cb;
        vx_background_queued = 1;
    }
    common_hal_mcu_enable_interrupts();
    port_wake_main_task();
}

bool background_callback_pending() {
    return callback_head != nullptr;
}

// Runs what is queued now; what gets queued meanwhile (also by the running
// callbacks) waits for the next call. A nested call (a callback that waits)
// runs nothing.
void background_callback_run_all() {
    port_background_task();
    if (callback_head == nullptr) {
        return;
    }
    common_hal_mcu_disable_interrupts();
    if (background_prevention_count != 0) {
        common_hal_mcu_enable_interrupts();
        return;
    }
    background_prevention_count = 1;
    background_callback_t *cb = (background_callback_t *)callback_head;
    callback_head = nullptr;
    callback_tail = nullptr;
    vx_background_queued = 0;
    while (cb != nullptr) {
        background_callback_fun fun = cb->fun;
        void *data = cb->data;
        background_callback_t *next = cb->next;
        cb->next = nullptr;
        cb->prev = nullptr;
        common_hal_mcu_enable_interrupts();
        if (fun != nullptr) {
            fun(data);
        }
        common_hal_mcu_disable_interrupts();
        cb = next;
    }
    background_prevention_count--;
    common_hal_mcu_enable_interrupts();
}

void background_callback_prevent() {
    common_hal_mcu_disable_interrupts();
    background_prevention_count++;
    common_hal_mcu_enable_interrupts();
}

void background_callback_allow() {
    common_hal_mcu_disable_interrupts();
    background_prevention_count--;
    common_hal_mcu_enable_interrupts();
}

// End of a pass: records in the Python heap, or whose data is, are dropped;
// the rest stay queued in order.
void background_callback_reset() {
    common_hal_mcu_disable_interrupts();
    background_callback_t *cb = (background_callback_t *)callback_head;
    background_callback_t *last = nullptr;
    callback_head = nullptr;
    callback_tail = nullptr;
    while (cb != nullptr) {
        background_callback_t *next = cb->next;
        if (gc_ptr_on_heap(cb) || gc_ptr_on_heap(cb->data)) {
            cb->next = nullptr;
            cb->prev = nullptr;
        } else {
            cb->prev = last;
            cb->next = nullptr;
            if (last != nullptr) {
                last->next = cb;
            } else {
                callback_head = cb;
            }
            last = cb;
        }
        cb = next;
    }
    callback_tail = last;
    vx_background_queued = callback_head != nullptr;
    background_prevention_count = 0;
    common_hal_mcu_enable_interrupts();
}

void background_callback_gc_collect() {
    for (background_callback_t *cb = (background_callback_t *)callback_head; cb != nullptr; cb = cb->next) {
        gc_collect_ptr(cb->data);
    }
}
