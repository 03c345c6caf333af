// supervisor.RunReason: why the current program pass started.
#pragma once

#include "py/obj.h"
#include "supervisor/shared/reload.h"

extern const vx_obj_type_t supervisor_run_reason_type;
vx_obj_t supervisor_run_reason_to_obj(supervisor_run_reason_t reason);
