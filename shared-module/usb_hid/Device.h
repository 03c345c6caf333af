// A HID device record (usb_hid.Device): its part of the report descriptor,
// its report IDs with their input and output report lengths, and the
// buffers of the reports last sent and received per ID. The records the
// USB side reaches (the enabled devices, the boot devices) keep their
// buffers outside the Python heap, so that no pass's teardown can free them
// under the USB thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

#define USB_HID_MAX_REPORT_IDS_PER_DESCRIPTOR 6
#define USB_HID_MAX_DEVICES 8

struct usb_hid_device_obj_t {
    vx_obj_base_t base;
    const uint8_t *report_descriptor;
    uint8_t *in_report_buffers[USB_HID_MAX_REPORT_IDS_PER_DESCRIPTOR];
    uint8_t *out_report_buffers[USB_HID_MAX_REPORT_IDS_PER_DESCRIPTOR];
    volatile uint8_t out_report_buffers_updated[USB_HID_MAX_REPORT_IDS_PER_DESCRIPTOR];
    uint16_t report_descriptor_length;
    uint8_t report_ids[USB_HID_MAX_REPORT_IDS_PER_DESCRIPTOR];
    uint8_t in_report_lengths[USB_HID_MAX_REPORT_IDS_PER_DESCRIPTOR];
    uint8_t out_report_lengths[USB_HID_MAX_REPORT_IDS_PER_DESCRIPTOR];
    uint16_t usage_page;
    uint16_t usage;
    uint8_t num_report_ids;
    // The port-heap block holding this record's descriptor copy and
    // buffers (enabled copies only), null otherwise.
    uint8_t *block;
};

// The built-in devices (class attributes of usb_hid.Device) and the boot
// protocol devices.
extern usb_hid_device_obj_t usb_hid_device_keyboard_obj;
extern usb_hid_device_obj_t usb_hid_device_mouse_obj;
extern usb_hid_device_obj_t usb_hid_device_consumer_control_obj;
extern usb_hid_device_obj_t usb_hid_device_boot_keyboard_obj;
extern usb_hid_device_obj_t usb_hid_device_boot_mouse_obj;

// A Python-made device: the descriptor is copied into the Python heap.
void common_hal_usb_hid_device_construct(usb_hid_device_obj_t *self, const uint8_t *report_descriptor,
                                         size_t report_descriptor_length, uint16_t usage_page, uint16_t usage,
                                         size_t num_report_ids, const uint8_t *report_ids,
                                         const uint8_t *in_report_lengths, const uint8_t *out_report_lengths);
// The report ID for send_report and get_last_received_report: none given
// (report_id < 0) is the sole ID of a device with one; else one of its IDs.
uint8_t common_hal_usb_hid_device_validate_report_id(usb_hid_device_obj_t *self, vx_int_t report_id);
size_t common_hal_usb_hid_device_get_in_report_length(usb_hid_device_obj_t *self, uint8_t report_id);
void common_hal_usb_hid_device_send_report(usb_hid_device_obj_t *self, const uint8_t *report, size_t len,
                                           uint8_t report_id);
// bytes of the new output report, or None when none arrived since.
vx_obj_t common_hal_usb_hid_device_get_last_received_report(usb_hid_device_obj_t *self, uint8_t report_id);
uint16_t common_hal_usb_hid_device_get_usage_page(usb_hid_device_obj_t *self);
uint16_t common_hal_usb_hid_device_get_usage(usb_hid_device_obj_t *self);

// The enabled record a device stands for on the bus: itself when it is
// one, else the enabled copy of it (same usage and report IDs), else null.
usb_hid_device_obj_t *usb_hid_device_on_bus(usb_hid_device_obj_t *self);
// The index of report_id in the device, or -1.
int usb_hid_device_report_index(const usb_hid_device_obj_t *self, uint8_t report_id);

// The USB side's callbacks (any thread): a report from the host, and the
// answer to GET_REPORT. Negative results are errors (the request stalls).
int usb_hid_set_report(uint8_t type, uint8_t id, const uint8_t *data, uint16_t len);
int usb_hid_get_report(uint8_t type, uint8_t id, uint8_t *buf, uint16_t len);
