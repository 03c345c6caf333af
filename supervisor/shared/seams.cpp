// Defaults for the subsystems the run loop reaches that are not built yet
// (see seams.h). Each behaves like a board without the subsystem.
#include "supervisor/shared/seams.h"

#include "py/qstr.h"
#include "py/runtime.h"
#include "py/vxhal.h"
#include "supervisor/serial.h"

#define WEAK __attribute__((weak))

WEAK void reset_all_pins() {}
WEAK void reset_board() {}
WEAK void board_init() {}
WEAK void reset_displays() {}
WEAK void reset_board_buses() {}

WEAK void readline_init0() {}
WEAK int pyexec_file(const char *, pyexec_result_t *result) {
    result->return_code = 0;
    return 0;
}

// Without a compiler the prompt can only say so; it echoes nothing and
// waits for Ctrl-D, which soft-reboots as the real prompt does.
WEAK int pyexec_friendly_repl() {
    static const char msg[] = "\r\nThis board has no Python compiler yet. Press Ctrl-D to reload.\r\n";
    vx_hal_stdout_tx_strn(msg, sizeof msg - 1);
    for (;;) {
        int c = vx_hal_stdin_rx_chr();
        if (c == 0x04) {
            return 0x100;
        }
    }
}
WEAK int pyexec_raw_repl() { return pyexec_friendly_repl(); }
