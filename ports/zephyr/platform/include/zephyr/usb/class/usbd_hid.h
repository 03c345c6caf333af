// The HID class: a device node (hid_dev_0) the application registers a
// report descriptor and callbacks on, and input reports it submits.
#pragma once

#include <cstdint>

#include <zephyr/device.h>

// Report types of GET_REPORT and SET_REPORT.
enum {
    HID_REPORT_TYPE_INPUT = 1,
    HID_REPORT_TYPE_OUTPUT = 2,
    HID_REPORT_TYPE_FEATURE = 3,
};

// Protocols of SET_PROTOCOL.
enum {
    HID_PROTOCOL_BOOT = 0,
    HID_PROTOCOL_REPORT = 1,
};

struct hid_device_ops {
    // The host enabled (true) or disabled the interface.
    void (*iface_ready)(const device *dev, const bool ready);
    // GET_REPORT: fill buf with at most len bytes; the count, or a negative error (stall).
    int (*get_report)(const device *dev, const uint8_t type, const uint8_t id, const uint16_t len, uint8_t *const buf);
    // SET_REPORT, and output reports on the interrupt OUT endpoint (type
    // output, id 0) when output_report is not given; a negative error stalls.
    int (*set_report)(const device *dev, const uint8_t type, const uint8_t id, const uint16_t len,
                      const uint8_t *const buf);
    void (*set_idle)(const device *dev, const uint8_t id, const uint32_t duration);
    uint32_t (*get_idle)(const device *dev, const uint8_t id);
    void (*set_protocol)(const device *dev, const uint8_t proto);
    void (*input_report_done)(const device *dev, const uint8_t *const report);
    void (*output_report)(const device *dev, const uint16_t len, const uint8_t *const buf);
};

int hid_device_register(const device *dev, const uint8_t *const rdesc, const uint16_t rsize,
                        const hid_device_ops *const ops);
// Sends an input report (at most 64 bytes) on the interrupt IN endpoint;
// waits while the previous one is on its way, at most about a second
// (-EBUSY then). -EACCES while the interface is not enabled.
int hid_device_submit_report(const device *dev, const uint16_t size, const uint8_t *const report);

// The board's HID device node.
extern const device z_device_dt_label_hid_dev_0;
