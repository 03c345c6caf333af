// The usb_cdc module: which USB serial ports the device offers (chosen in
// boot.py), and the ports themselves.
#pragma once

#include "py/obj.h"

extern const vx_obj_module_t usb_cdc_module;

// Store the choices for the next start of the USB device; false when they
// cannot be changed now.
bool common_hal_usb_cdc_enable(bool console, bool data);
bool common_hal_usb_cdc_disable();
