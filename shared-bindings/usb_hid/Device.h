// usb_hid.Device: a HID device (a part of the report descriptor with its
// report IDs and lengths).
#pragma once

#include "py/obj.h"
#include "shared-module/usb_hid/Device.h"

extern const vx_obj_type_t usb_hid_device_type;
