// The USB serial ports' choices and objects, outside the Python heap: they
// live for the whole uptime.
#pragma once

#include "py/obj.h"

struct usb_cdc_serial_obj_t;

// The choices boot.py made (console on, data off by default).
bool usb_cdc_console_enabled();
bool usb_cdc_data_enabled();
void usb_cdc_set_defaults();

// The port objects and their receive buffers (128 bytes each).
extern usb_cdc_serial_obj_t usb_cdc_console_obj;
extern usb_cdc_serial_obj_t usb_cdc_data_obj;
#define USB_CDC_RX_BUFFER_SIZE 128

// What usb_cdc.console and usb_cdc.data are (None until the device started
// with that port).
vx_obj_t usb_cdc_published_console();
vx_obj_t usb_cdc_published_data();
void usb_cdc_publish(bool console, bool data);
