// The display and display-bus slots that outlive script runs, and what
// happens to them at the end of a run and on release_displays().
#include "shared-bindings/displayio/__init__.h"

#include "py/runtime.h"

void common_hal_displayio_release_displays() {}

vx_obj_t common_hal_displayio_get_primary_display() {
    return vx_const_none;
}

void common_hal_displayio_set_primary_display(vx_obj_t display) {
    (void)display;
}

void common_hal_displayio_auto_primary_display() {}
