// The status bar's switches: show it on the serial console, on the display
// terminal; and whether a status text has been written yet.
#pragma once

#include "py/obj.h"

struct supervisor_status_bar_obj_t {
    vx_obj_base_t base;
    bool console;
    bool display;
    bool updated;
};

// The one status bar (supervisor.status_bar).
extern supervisor_status_bar_obj_t shared_module_supervisor_status_bar_obj;

bool shared_module_supervisor_status_bar_get_console(supervisor_status_bar_obj_t *self);
bool shared_module_supervisor_status_bar_get_display(supervisor_status_bar_obj_t *self);
// Changing a switch clears the old text on that sink first and rewrites the
// status bar; setting the current value does nothing.
void shared_module_supervisor_status_bar_set_console(supervisor_status_bar_obj_t *self, bool enabled);
void shared_module_supervisor_status_bar_set_display(supervisor_status_bar_obj_t *self, bool enabled);
