// The supervisor module's work: choosing the next program, the kept
// traceback, settings.
#pragma once

#include "py/obj.h"

// Checks and records the next program (supervisor.set_next_code_file);
// filename and working_directory are str or None.
void common_hal_supervisor_set_next_code_file(vx_obj_t filename, vx_obj_t working_directory, uint8_t options);
// The last traceback as a str sharing the kept text, or None.
vx_obj_t common_hal_supervisor_get_previous_traceback();
