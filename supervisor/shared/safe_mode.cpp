// Safe-mode requests across a reset. (The start-up window and the
// explanations come with the rest of safe mode.)
#include "supervisor/shared/safe_mode.h"

#include <zephyr/kernel.h>

#include "supervisor/port.h"

#define SAFE_MODE_DATA_GUARD 0xad0000afu

namespace {
safe_mode_t _safe_mode;
}

safe_mode_t get_safe_mode() {
    return _safe_mode;
}

void set_safe_mode(safe_mode_t reason) {
    _safe_mode = reason;
}

void safe_mode_on_next_reset(safe_mode_t reason) {
    port_set_saved_word(((uint32_t)reason << 8) | SAFE_MODE_DATA_GUARD);
}

// Resets so that the next start enters safe mode, unless the board is in
// safe mode for a serious reason already: then it halts, to not reset in a
// loop.
void reset_into_safe_mode(safe_mode_t reason) {
    if (_safe_mode > SAFE_MODE_BROWNOUT && reason > SAFE_MODE_BROWNOUT) {
        printk("Already in safe mode\n");
        printk("Reason: %d\n", (int)reason);
        printk("Current safe mode: %d\n", (int)_safe_mode);
        for (;;) {
            port_idle_until_interrupt();
        }
    }
    safe_mode_on_next_reset(reason);
    reset_cpu();
}
