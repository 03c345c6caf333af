// supervisor.runtime: what the supervisor knows about this run.
#pragma once

#include "py/obj.h"

struct supervisor_runtime_obj_t {
    vx_obj_base_t base;
};

extern const vx_obj_type_t supervisor_runtime_type;
extern const supervisor_runtime_obj_t common_hal_supervisor_runtime_obj;

// The USB host has configured the device and the bus is not suspended
// (weak: false until the USB device is built).
bool usb_connected();
