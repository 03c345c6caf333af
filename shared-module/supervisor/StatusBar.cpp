// The status bar's switches.
#include "shared-module/supervisor/StatusBar.h"

#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_bar.h"

// Reads and flips the two output switches; a setter ignores an unchanged value, otherwise wipes
// text already written to that sink, stores the switch and then requests a redraw.
bool shared_module_supervisor_status_bar_get_console(supervisor_status_bar_obj_t *self) {
    return self->console;
}

bool shared_module_supervisor_status_bar_get_display(supervisor_status_bar_obj_t *self) {
    return self->display;
}

void shared_module_supervisor_status_bar_set_console(supervisor_status_bar_obj_t *self, bool enabled) {
    if (self->console == enabled) {
        return;
    }
    if (self->updated) {
        // The empty title, on the serial console only.
        bool display_was = serial_display_write_disable(true);
        serial_write("\x1b]0;\x1b\\");
        // Restores the saved state instead of plain false, so display writes stay disabled if they
        // already were before this call.
        serial_display_write_disable(display_was);
    }
    self->console = enabled;
    supervisor_status_bar_update();
}

void shared_module_supervisor_status_bar_set_display(supervisor_status_bar_obj_t *self, bool enabled) {
    if (self->display == enabled) {
        return;
    }
    if (self->updated) {
        supervisor_terminal_clear_status();
    }
    // Stored before the update call, so the redraw runs with the new setting.
    self->display = enabled;
    supervisor_status_bar_update();
}
