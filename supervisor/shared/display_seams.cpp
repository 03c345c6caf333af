// Until the display terminal exists the display layer has nothing to show
// between programs: these defaults stand in for it, and the terminal's own
// definitions replace them (they are weak).
#include "supervisor/shared/display.h"

#define WEAK __attribute__((weak))

WEAK void supervisor_start_terminal(uint16_t width_px, uint16_t height_px) {
    (void)width_px;
    (void)height_px;
}
WEAK void supervisor_stop_terminal() {}
WEAK bool supervisor_terminal_started() {
    return false;
}
WEAK displayio_group_t *supervisor_terminal_group() {
    return nullptr;
}
