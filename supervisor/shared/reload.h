// Auto-reload (restarting the user's program shortly after the USB host
// wrote to the drive) and reload requests, with the run reasons that say
// why a program pass started.
#pragma once

#include <cstdint>

enum supervisor_run_reason_t {
    RUN_REASON_STARTUP = 0,
    RUN_REASON_AUTO_RELOAD = 1,
    RUN_REASON_SUPERVISOR_RELOAD = 2,
    RUN_REASON_REPL_RELOAD = 3,
};

void supervisor_set_run_reason(supervisor_run_reason_t reason);
supervisor_run_reason_t supervisor_get_run_reason();

// Reasons auto-reload is held back (bits of a mask).
#define AUTORELOAD_SUSPEND_REPL 0x1u
#define AUTORELOAD_SUSPEND_BLE 0x2u
#define AUTORELOAD_SUSPEND_USB 0x4u
#define AUTORELOAD_SUSPEND_WEB 0x8u

// The quiet time after the last trigger before a reload is ready.
#define AUTORELOAD_DELAY_MS 750u

void autoreload_enable();
void autoreload_disable();
bool autoreload_is_enabled();
void autoreload_suspend(uint32_t suspend_reason_mask);
void autoreload_resume(uint32_t suspend_reason_mask);
// A write from the USB host: ignored when disabled or suspended; otherwise
// stops the running program at once (the first trigger) and pushes the
// moment of the reload back to AUTORELOAD_DELAY_MS from now. Any context.
void autoreload_trigger();
bool autoreload_ready();
// Milliseconds until a pending reload is ready (-1: none pending, or held
// back): the run loop's wait must not sleep past it.
int32_t autoreload_ready_in_ms();
bool autoreload_pending();
void autoreload_reset();

// Makes the reload exception pending (the running code stops at its next
// check) with the run reason for the next pass, and wakes the main thread.
void reload_initiate(supervisor_run_reason_t run_reason);
