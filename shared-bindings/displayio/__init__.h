// The displayio module's functions.
#pragma once

#include "py/obj.h"

// Declares the module object and the native calls that release displays and manage the primary
// one.
extern const vx_obj_module_t displayio_module;

void common_hal_displayio_release_displays();
vx_obj_t common_hal_displayio_get_primary_display();
void common_hal_displayio_set_primary_display(vx_obj_t display);
void common_hal_displayio_auto_primary_display();
