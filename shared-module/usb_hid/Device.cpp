// HID device records: the built-in keyboard, mouse and consumer control
// with their report descriptors, the boot-protocol devices, Python-made
// devices, and the report handling both sides share: a report from the
// host into the output buffer of its ID, the answer to GET_REPORT from the
// input buffer, the last received report for Python.
#include "shared-module/usb_hid/Device.h"

#include <cerrno>
#include <cstring>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-bindings/usb_hid/Device.h"
#include "shared-module/usb_hid/__init__.h"

namespace {

const uint8_t keyboard_report_descriptor[] = {
    0x05, 0x01, 0x09, 0x06, 0xa1, 0x01, 0x85, 0x01, 0x05, 0x07, 0x19, 0xe0, 0x29, 0xe7, 0x15, 0x00, 0x25,
    0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75,
    0x08, 0x15, 0x00, 0x26, 0xff, 0x00, 0x05, 0x07, 0x19, 0x00, 0x2a, 0xff, 0x00, 0x81, 0x00, 0xc0,
};
static_assert(sizeof keyboard_report_descriptor == 67, "keyboard report descriptor");

const uint8_t mouse_report_descriptor[] = {
    0x05, 0x01, 0x09, 0x02, 0xa1, 0x01, 0x09, 0x01, 0xa1, 0x00, 0x85, 0x02, 0x05, 0x09, 0x19, 0x01,
    0x29, 0x05, 0x15, 0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x03,
    0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7f, 0x75, 0x08, 0x95, 0x02,
    0x81, 0x06, 0x09, 0x38, 0x15, 0x81, 0x25, 0x7f, 0x75, 0x08, 0x95, 0x01, 0x81, 0x06, 0xc0, 0xc0,
};
static_assert(sizeof mouse_report_descriptor == 64, "mouse report descriptor");

const uint8_t consumer_control_report_descriptor[] = {
    0x05, 0x0c, 0x09, 0x01, 0xa1, 0x01, 0x85, 0x03, 0x75, 0x10, 0x95, 0x01, 0x15,
    0x01, 0x26, 0x8c, 0x02, 0x19, 0x01, 0x2a, 0x8c, 0x02, 0x81, 0x00, 0xc0,
};
static_assert(sizeof consumer_control_report_descriptor == 25, "consumer control report descriptor");

// The boot devices' buffers: static, like the records.
uint8_t boot_keyboard_in[8];
uint8_t boot_keyboard_out[1];
uint8_t boot_mouse_in[4];

bool is_bus_record(const usb_hid_device_obj_t *d) {
    return (d >= &hid_devices[0] && d < &hid_devices[USB_HID_MAX_DEVICES]) || d == &usb_hid_device_boot_keyboard_obj ||
           d == &usb_hid_device_boot_mouse_obj;
}

bool same_device(const usb_hid_device_obj_t *a, const usb_hid_device_obj_t *b) {
    return a->usage_page == b->usage_page && a->usage == b->usage && a->num_report_ids == b->num_report_ids &&
           memcmp(a->report_ids, b->report_ids, a->num_report_ids) == 0;
}

// The active device and index holding report ID id, or null.
usb_hid_device_obj_t *find_report(uint8_t id, int *index) {
    size_t n;
    usb_hid_device_obj_t *devs = usb_hid_active_devices(&n);
    for (size_t i = 0; i < n; i++) {
        int k = usb_hid_device_report_index(&devs[i], id);
        if (k >= 0) {
            *index = k;
            return &devs[i];
        }
    }
    return nullptr;
}

}  // namespace

#define BUILTIN(name, desc, page, use, id, in_len, out_len)                                                          \
    usb_hid_device_obj_t name = {{&usb_hid_device_type}, desc, {}, {}, {}, (uint16_t)sizeof desc, \
                                 {id}, {in_len}, {out_len}, page, use, 1, nullptr}

BUILTIN(usb_hid_device_keyboard_obj, keyboard_report_descriptor, 0x01, 0x06, 1, 8, 1);
BUILTIN(usb_hid_device_mouse_obj, mouse_report_descriptor, 0x01, 0x02, 2, 4, 0);
BUILTIN(usb_hid_device_consumer_control_obj, consumer_control_report_descriptor, 0x0C, 0x01, 3, 2, 0);

usb_hid_device_obj_t usb_hid_device_boot_keyboard_obj = {
    {&usb_hid_device_type}, nullptr, {boot_keyboard_in}, {boot_keyboard_out}, {}, 0, {0}, {8}, {1}, 0x01, 0x06, 1,
    nullptr};
usb_hid_device_obj_t usb_hid_device_boot_mouse_obj = {
    {&usb_hid_device_type}, nullptr, {boot_mouse_in}, {}, {}, 0, {0}, {4}, {0}, 0x01, 0x02, 1, nullptr};

void common_hal_usb_hid_device_construct(usb_hid_device_obj_t *self, const uint8_t *report_descriptor,
                                         size_t report_descriptor_length, uint16_t usage_page, uint16_t usage,
                                         size_t num_report_ids, const uint8_t *report_ids,
                                         const uint8_t *in_report_lengths, const uint8_t *out_report_lengths) {
    uint8_t *copy = m_new(uint8_t, report_descriptor_length);
    memcpy(copy, report_descriptor, report_descriptor_length);
    self->report_descriptor = copy;
    self->report_descriptor_length = (uint16_t)report_descriptor_length;
    self->usage_page = usage_page;
    self->usage = usage;
    self->num_report_ids = (uint8_t)num_report_ids;
    for (size_t i = 0; i < num_report_ids; i++) {
        self->report_ids[i] = report_ids[i];
        self->in_report_lengths[i] = in_report_lengths[i];
        self->out_report_lengths[i] = out_report_lengths[i];
    }
}

int usb_hid_device_report_index(const usb_hid_device_obj_t *self, uint8_t report_id) {
    for (int i = 0; i < self->num_report_ids; i++) {
        if (self->report_ids[i] == report_id) {
            return i;
        }
    }
    return -1;
}

uint8_t common_hal_usb_hid_device_validate_report_id(usb_hid_device_obj_t *self, vx_int_t report_id) {
    if (report_id < 0) {
        if (self->num_report_ids != 1) {
            vx_arg_error_invalid(VX_QSTR_report_id);
        }
        return self->report_ids[0];
    }
    if (report_id > 255 || usb_hid_device_report_index(self, (uint8_t)report_id) < 0) {
        vx_arg_error_invalid(VX_QSTR_report_id);
    }
    return (uint8_t)report_id;
}

size_t common_hal_usb_hid_device_get_in_report_length(usb_hid_device_obj_t *self, uint8_t report_id) {
    int k = usb_hid_device_report_index(self, report_id);
    return k < 0 ? 0 : self->in_report_lengths[k];
}

usb_hid_device_obj_t *usb_hid_device_on_bus(usb_hid_device_obj_t *self) {
    if (is_bus_record(self)) {
        return self;
    }
    size_t n;
    usb_hid_device_obj_t *devs = usb_hid_active_devices(&n);
    for (size_t i = 0; i < n; i++) {
        if (same_device(&devs[i], self)) {
            return &devs[i];
        }
    }
    return nullptr;
}

vx_obj_t common_hal_usb_hid_device_get_last_received_report(usb_hid_device_obj_t *self, uint8_t report_id) {
    usb_hid_device_obj_t *dev = usb_hid_device_on_bus(self);
    int k = dev != nullptr ? usb_hid_device_report_index(dev, report_id) : -1;
    if (k < 0 || dev->out_report_buffers[k] == nullptr) {
        return vx_const_none;
    }
    uint8_t copy[256];
    size_t len = dev->out_report_lengths[k];
    // The USB thread writes the buffer: take it and its flag in one piece.
    common_hal_mcu_disable_interrupts();
    bool updated = dev->out_report_buffers_updated[k] != 0;
    if (updated) {
        dev->out_report_buffers_updated[k] = 0;
        memcpy(copy, dev->out_report_buffers[k], len);
    }
    common_hal_mcu_enable_interrupts();
    return updated ? vx_obj_new_bytes(copy, len) : vx_const_none;
}

uint16_t common_hal_usb_hid_device_get_usage_page(usb_hid_device_obj_t *self) {
    return self->usage_page;
}

uint16_t common_hal_usb_hid_device_get_usage(usb_hid_device_obj_t *self) {
    return self->usage;
}

// A report from the host (SET_REPORT, or an output report on the interrupt
// endpoint with id 0). With a non-zero id a leading copy of the ID is
// dropped when the length says it is one (an LED report of 0x01 without the
// ID must keep its byte). With id 0 the first byte is the ID, unless a
// device has report ID 0 with an output report of exactly that length.
int usb_hid_set_report(uint8_t type, uint8_t id, const uint8_t *data, uint16_t len) {
    (void)type;
    int k = -1;
    usb_hid_device_obj_t *dev;
    if (id != 0) {
        dev = find_report(id, &k);
        if (dev != nullptr && len == dev->out_report_lengths[k] + 1u && data[0] == id) {
            data++;
            len--;
        }
    } else {
        if (len == 0) {
            return -EINVAL;
        }
        dev = find_report(0, &k);
        if (dev == nullptr || dev->out_report_buffers[k] == nullptr || dev->out_report_lengths[k] != len) {
            id = data[0];
            data++;
            len--;
            dev = find_report(id, &k);
        }
    }
    if (dev == nullptr || dev->out_report_buffers[k] == nullptr || dev->out_report_lengths[k] != len) {
        return -EINVAL;
    }
    // The main thread takes the buffer with interrupts off: it sees the
    // whole report or none of it.
    common_hal_mcu_disable_interrupts();
    memcpy(dev->out_report_buffers[k], data, len);
    dev->out_report_buffers_updated[k] = 1;
    common_hal_mcu_enable_interrupts();
    return 0;
}

int usb_hid_get_report(uint8_t type, uint8_t id, uint8_t *buf, uint16_t len) {
    if (type != 1 && type != 3) {
        return -ENOTSUP;
    }
    int k;
    usb_hid_device_obj_t *dev = find_report(id, &k);
    if (dev == nullptr || dev->in_report_buffers[k] == nullptr) {
        return 0;
    }
    size_t in_len = dev->in_report_lengths[k];
    if (id == 0) {
        size_t n = len < in_len ? len : in_len;
        memcpy(buf, dev->in_report_buffers[k], n);
        return (int)n;
    }
    if (len == 0) {
        return 0;
    }
    buf[0] = id;
    size_t n = (size_t)(len - 1) < in_len ? (size_t)(len - 1) : in_len;
    memcpy(buf + 1, dev->in_report_buffers[k], n);
    return (int)(n + 1);
}
