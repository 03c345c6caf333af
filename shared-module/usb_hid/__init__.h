// The HID choices of boot.py and the state the USB side shares with them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "shared-module/usb_hid/Device.h"

// The enabled devices (copies) and their count.
extern usb_hid_device_obj_t hid_devices[USB_HID_MAX_DEVICES];
extern size_t num_hid_devices;
// 0 none, 1 keyboard, 2 mouse.
extern uint8_t hid_boot_device;
// The host selected the boot protocol; the host has the interface active.
extern volatile bool hid_boot_device_requested;
extern volatile bool hid_interface_ready;

// The devices the bus sees now: the enabled ones, or the boot device alone
// while the host uses the boot protocol.
usb_hid_device_obj_t *usb_hid_active_devices(size_t *count);

// Every enabled device's report descriptor, one after the other, in a new
// port-heap block (the records' own pointers are cleared); null when none
// is enabled or there is no memory.
uint8_t *usb_hid_build_report_descriptor(size_t *length);
// The interface name set from Python (a NUL-terminated text, empty when
// none was set).
const char *usb_hid_interface_name();
void usb_hid_set_defaults();
