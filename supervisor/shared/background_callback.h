// Work handed to the main thread: records queued from interrupts and
// drivers, run between bytecodes, while waiting and while sleeping.
#pragma once

typedef void (*background_callback_fun)(void *data);

// Owned by whoever queues it (a static or a field of a driver object); the
// queue only links it. Queued exactly when prev is set or it is the head.
struct background_callback_t {
    background_callback_fun fun;
    void *data;
    background_callback_t *next;
    background_callback_t *prev;
};

void background_callback_add(background_callback_t *cb, background_callback_fun fun, void *data);
void background_callback_add_core(background_callback_t *cb);
void background_callback_run_all();
bool background_callback_pending();
void background_callback_prevent();
void background_callback_allow();
void background_callback_reset();
void background_callback_gc_collect();
