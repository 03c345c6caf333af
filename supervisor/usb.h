// The USB workflow the supervisor starts after boot.py: the device with the
// interfaces boot.py chose (the port's usb_init), and the choices' life
// cycle around each pass.
#pragma once

// Starts the workflows (on this board: the USB device).
void supervisor_workflow_start();

// The port's USB device (ports/zephyr/supervisor/usb.cpp).
void usb_init();
// A configuration is selected and the bus is not suspended.
bool usb_connected();
void usb_disconnect();
// The board itself changed the drive while the host may only read it: the
// host is told to read it again.
void usb_drive_changed();
// The console serial object when the CDC console is enabled, else null.
void *usb_cdc_serial_get_console();

// Before each boot.py: the default choices (console on, data off, the
// default HID devices, no boot device).
void usb_setup_defaults();
// At each virtual machine start: publishes usb_hid.devices (the boot
// device alone when the host chose the boot protocol) and clears the
// report buffers.
void usb_hid_setup_devices();
// The collector's roots of the USB modules.
void usb_hid_gc_collect();
