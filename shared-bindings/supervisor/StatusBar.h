// supervisor.StatusBar: the status bar's console and display switches.
#pragma once

#include "py/obj.h"

extern const vx_obj_type_t supervisor_status_bar_type;
