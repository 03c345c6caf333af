// The usb_hid module: which HID devices the USB device offers (chosen in
// boot.py), and the boot device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

extern const vx_obj_module_t usb_hid_module;

// Copies the devices (all usb_hid.Device) for the next start of the USB
// device; false while the host has the HID interface active.
bool common_hal_usb_hid_enable(const vx_obj_t *devices, size_t count, uint8_t boot_device);
bool common_hal_usb_hid_disable();
uint8_t common_hal_usb_hid_get_boot_device();
void common_hal_usb_hid_set_interface_name(const uint8_t *name, size_t len);
// The tuple usb_hid.devices of this pass.
vx_obj_t common_hal_usb_hid_devices();
