// The usb_cdc choices: stored by boot.py, read once when the USB device
// starts; the port objects are static and published by the device start.
#include "shared-module/usb_cdc/__init__.h"

#include "shared-bindings/usb_cdc/Serial.h"
#include "shared-bindings/usb_cdc/__init__.h"

namespace {

bool usb_cdc_console_is_enabled = true;
bool usb_cdc_data_is_enabled = false;
bool console_published;
bool data_published;

}  // namespace

usb_cdc_serial_obj_t usb_cdc_console_obj;
usb_cdc_serial_obj_t usb_cdc_data_obj;

bool usb_cdc_console_enabled() {
    return usb_cdc_console_is_enabled;
}

bool usb_cdc_data_enabled() {
    return usb_cdc_data_is_enabled;
}

void usb_cdc_set_defaults() {
    usb_cdc_console_is_enabled = true;
    usb_cdc_data_is_enabled = false;
}

// The choices are always accepted on this board; they take effect at the
// next start of the device.
bool common_hal_usb_cdc_enable(bool console, bool data) {
    usb_cdc_console_is_enabled = console;
    usb_cdc_data_is_enabled = data;
    return true;
}

bool common_hal_usb_cdc_disable() {
    return common_hal_usb_cdc_enable(false, false);
}

void usb_cdc_publish(bool console, bool data) {
    console_published = console;
    data_published = data;
}

vx_obj_t usb_cdc_published_console() {
    return console_published ? VX_OBJ_FROM_PTR(&usb_cdc_console_obj) : vx_const_none;
}

vx_obj_t usb_cdc_published_data() {
    return data_published ? VX_OBJ_FROM_PTR(&usb_cdc_data_obj) : vx_const_none;
}
