// Which objects are display buses, and their operations.
#include "shared-module/displayio/bus_core.h"

bool displayio_display_bus_set_kind(displayio_display_bus_t *self, vx_obj_t bus) {
    (void)self;
    (void)bus;
    return false;
}
