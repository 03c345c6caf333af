// Auto-reload and reload requests. The USB side triggers (from its own
// thread), the run loop asks whether a reload is ready; the only shared
// state is one aligned word for the trigger time and the suspend bits.
#include "supervisor/shared/reload.h"

#include "py/obj.h"
#include "py/runtime.h"
#include "py/vxstate.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

namespace {

bool autoreload_enabled;
volatile uint32_t autoreload_suspended;
// The millisecond clock at the latest trigger, 0 when none is pending (a
// clock reading of 0 is stored as 1).
volatile uint32_t last_autoreload_trigger;
supervisor_run_reason_t run_reason;

}  // namespace

void supervisor_set_run_reason(supervisor_run_reason_t reason) {
    run_reason = reason;
}

supervisor_run_reason_t supervisor_get_run_reason() {
    return run_reason;
}

void reload_initiate(supervisor_run_reason_t reason) {
    supervisor_set_run_reason(reason);
    VX_STATE_THREAD(vx_pending_exception) = VX_OBJ_FROM_PTR(&VX_STATE_VM(vx_reload_exception));
    port_wake_main_task();
}

void autoreload_enable() {
    autoreload_enabled = true;
    last_autoreload_trigger = 0;
}

void autoreload_disable() {
    autoreload_enabled = false;
}

bool autoreload_is_enabled() {
    return autoreload_enabled;
}

void autoreload_suspend(uint32_t suspend_reason_mask) {
    autoreload_suspended = autoreload_suspended | suspend_reason_mask;
}

// A pending reload may be due now: the run loop's wait looks again.
void autoreload_resume(uint32_t suspend_reason_mask) {
    autoreload_suspended = autoreload_suspended & ~suspend_reason_mask;
    if (last_autoreload_trigger != 0 && autoreload_suspended == 0) {
        port_wake_main_task();
    }
}

void autoreload_trigger() {
    if (!autoreload_enabled || autoreload_suspended != 0) {
        return;
    }
    uint32_t previous = last_autoreload_trigger;
    uint32_t now = supervisor_ticks_ms32();
    last_autoreload_trigger = now != 0 ? now : 1;
    if (previous == 0) {
        reload_initiate(RUN_REASON_AUTO_RELOAD);
    } else {
        // The quiet period starts again: the run loop's wait must hear of it.
        port_wake_main_task();
    }
}

namespace {

// Milliseconds since the trigger at t. A trigger at clock 0 is stored as 1,
// which reads as a millisecond in the future: that counts as none elapsed
// (not as the whole clock range, which would make the reload due at once).
uint32_t since_trigger(uint32_t t) {
    int32_t elapsed = (int32_t)(supervisor_ticks_ms32() - t);
    return elapsed < 0 ? 0 : (uint32_t)elapsed;
}

}  // namespace

bool autoreload_ready() {
    uint32_t t = last_autoreload_trigger;
    if (t == 0 || autoreload_suspended != 0) {
        return false;
    }
    return since_trigger(t) > AUTORELOAD_DELAY_MS;
}

int32_t autoreload_ready_in_ms() {
    uint32_t t = last_autoreload_trigger;
    if (t == 0 || autoreload_suspended != 0) {
        return -1;
    }
    uint32_t elapsed = since_trigger(t);
    return elapsed > AUTORELOAD_DELAY_MS ? 0 : (int32_t)(AUTORELOAD_DELAY_MS + 1 - elapsed);
}

bool autoreload_pending() {
    return last_autoreload_trigger != 0;
}

void autoreload_reset() {
    last_autoreload_trigger = 0;
}
