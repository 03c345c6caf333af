// The HID choices: the enabled devices are copies of the records boot.py
// gave, each with a block outside the Python heap holding its report
// descriptor and its report buffers (the USB thread may write an output
// report at any time, also between passes). The blocks come from a small
// static arena when they fit (the usual selections), else from the port
// heap: made while boot.py's heap is allocated, port-heap blocks would stay
// in the middle of the RAM the next program's heap wants whole. The tuple usb_hid.devices is made afresh for every
// pass; the buffers are cleared then.
#include "shared-module/usb_hid/__init__.h"

#include <cstring>

#include "py/gc.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-bindings/usb_hid/Device.h"
#include "shared-bindings/usb_hid/__init__.h"
#include "supervisor/port_heap.h"
#include "supervisor/usb.h"

usb_hid_device_obj_t hid_devices[USB_HID_MAX_DEVICES];
size_t num_hid_devices;
uint8_t hid_boot_device;
volatile bool hid_boot_device_requested;
volatile bool hid_interface_ready;

namespace {

vx_obj_t hid_devices_tuple = VX_OBJ_NULL;
usb_hid_device_obj_t *active_devices = hid_devices;
size_t num_active_devices;
char interface_name[128];

constexpr size_t ARENA_SIZE = 1024;
alignas(4) uint8_t arena[ARENA_SIZE];
size_t arena_used;

uint8_t *block_alloc(size_t size) {
    size_t n = (size + 3) & ~(size_t)3;
    if (n <= ARENA_SIZE - arena_used) {
        uint8_t *p = arena + arena_used;
        arena_used += n;
        return p;
    }
    return static_cast<uint8_t *>(port_malloc(size, false));
}

// Arena blocks are given back all at once (when no copy is left).
void block_free(uint8_t *p) {
    if (p != nullptr && (p < arena || p >= arena + ARENA_SIZE)) {
        port_free(p);
    }
}

// Copies a record into slot i with a block of its own for the descriptor
// and the buffers; without memory the copy has no buffers (its reports
// then go nowhere).
void copy_device(size_t i, const usb_hid_device_obj_t *src) {
    usb_hid_device_obj_t *d = &hid_devices[i];
    *d = *src;
    d->base.type = &usb_hid_device_type;
    size_t size = src->report_descriptor_length;
    for (uint8_t k = 0; k < src->num_report_ids; k++) {
        size += (size_t)src->in_report_lengths[k] + src->out_report_lengths[k];
    }
    d->block = size > 0 ? block_alloc(size) : nullptr;
    memset(d->in_report_buffers, 0, sizeof d->in_report_buffers);
    memset(d->out_report_buffers, 0, sizeof d->out_report_buffers);
    d->report_descriptor = nullptr;
    if (d->block == nullptr) {
        d->report_descriptor_length = 0;
        return;
    }
    memset(d->block, 0, size);
    uint8_t *p = d->block;
    if (src->report_descriptor != nullptr) {
        memcpy(p, src->report_descriptor, src->report_descriptor_length);
        d->report_descriptor = p;
    }
    p += src->report_descriptor_length;
    for (uint8_t k = 0; k < src->num_report_ids; k++) {
        if (src->in_report_lengths[k] > 0) {
            d->in_report_buffers[k] = p;
            p += src->in_report_lengths[k];
        }
        if (src->out_report_lengths[k] > 0) {
            d->out_report_buffers[k] = p;
            p += src->out_report_lengths[k];
        }
        d->out_report_buffers_updated[k] = 0;
    }
}

void clear_buffers(usb_hid_device_obj_t *d) {
    for (uint8_t k = 0; k < d->num_report_ids; k++) {
        if (d->in_report_buffers[k] != nullptr) {
            memset(d->in_report_buffers[k], 0, d->in_report_lengths[k]);
        }
        if (d->out_report_buffers[k] != nullptr) {
            memset(d->out_report_buffers[k], 0, d->out_report_lengths[k]);
        }
        d->out_report_buffers_updated[k] = 0;
    }
}

}  // namespace

usb_hid_device_obj_t *usb_hid_active_devices(size_t *count) {
    *count = num_active_devices;
    return active_devices;
}

bool common_hal_usb_hid_enable(const vx_obj_t *devices, size_t count, uint8_t boot_device) {
    if (hid_interface_ready) {
        return false;
    }
    // The copies in one step against the USB thread (it cannot run while
    // the scheduler is held).
    uint8_t *old_blocks[USB_HID_MAX_DEVICES];
    size_t old = num_hid_devices;
    common_hal_mcu_disable_interrupts();
    for (size_t i = 0; i < old; i++) {
        old_blocks[i] = hid_devices[i].block;
        hid_devices[i].block = nullptr;
    }
    num_hid_devices = 0;
    num_active_devices = 0;
    active_devices = hid_devices;
    common_hal_mcu_enable_interrupts();
    for (size_t i = 0; i < old; i++) {
        block_free(old_blocks[i]);
    }
    arena_used = 0;
    for (size_t i = 0; i < count && i < USB_HID_MAX_DEVICES; i++) {
        copy_device(i, VX_OBJ_TO_PTR<usb_hid_device_obj_t>(devices[i]));
    }
    common_hal_mcu_disable_interrupts();
    num_hid_devices = count < USB_HID_MAX_DEVICES ? count : USB_HID_MAX_DEVICES;
    num_active_devices = num_hid_devices;
    hid_boot_device = boot_device;
    common_hal_mcu_enable_interrupts();
    hid_devices_tuple = VX_OBJ_NULL;
    return true;
}

bool common_hal_usb_hid_disable() {
    return common_hal_usb_hid_enable(nullptr, 0, 0);
}

uint8_t common_hal_usb_hid_get_boot_device() {
    return hid_boot_device_requested ? hid_boot_device : 0;
}

void common_hal_usb_hid_set_interface_name(const uint8_t *name, size_t len) {
    if (len > sizeof interface_name - 1) {
        len = sizeof interface_name - 1;
    }
    memcpy(interface_name, name, len);
    interface_name[len] = 0;
}

const char *usb_hid_interface_name() {
    return interface_name;
}

vx_obj_t common_hal_usb_hid_devices() {
    if (hid_devices_tuple == VX_OBJ_NULL) {
        size_t n;
        usb_hid_device_obj_t *devs = usb_hid_active_devices(&n);
        vx_obj_t items[USB_HID_MAX_DEVICES];
        for (size_t i = 0; i < n; i++) {
            items[i] = VX_OBJ_FROM_PTR(&devs[i]);
        }
        hid_devices_tuple = vx_obj_new_tuple(n, items);
    }
    return hid_devices_tuple;
}

void usb_hid_set_defaults() {
    hid_boot_device = 0;
    hid_boot_device_requested = false;
    hid_interface_ready = false;
    const vx_obj_t defaults[] = {
        VX_OBJ_FROM_PTR(&usb_hid_device_keyboard_obj),
        VX_OBJ_FROM_PTR(&usb_hid_device_mouse_obj),
        VX_OBJ_FROM_PTR(&usb_hid_device_consumer_control_obj),
    };
    common_hal_usb_hid_enable(defaults, 3, 0);
}

void usb_hid_setup_devices() {
    common_hal_mcu_disable_interrupts();
    if (hid_boot_device_requested && hid_boot_device != 0) {
        active_devices = hid_boot_device == 1 ? &usb_hid_device_boot_keyboard_obj : &usb_hid_device_boot_mouse_obj;
        num_active_devices = 1;
    } else {
        active_devices = hid_devices;
        num_active_devices = num_hid_devices;
    }
    for (size_t i = 0; i < num_active_devices; i++) {
        clear_buffers(&active_devices[i]);
    }
    common_hal_mcu_enable_interrupts();
    // Made in this pass's heap when first asked for.
    hid_devices_tuple = VX_OBJ_NULL;
}

void usb_hid_gc_collect() {
    gc_collect_ptr(VX_OBJ_TO_PTR<void>(hid_devices_tuple));
}

uint8_t *usb_hid_build_report_descriptor(size_t *length) {
    size_t total = 0;
    for (size_t i = 0; i < num_hid_devices; i++) {
        total += hid_devices[i].report_descriptor_length;
    }
    *length = total;
    if (total == 0) {
        return nullptr;
    }
    // Made once, at the start of USB, and kept for the whole run: static
    // when it fits (the usual selections).
    static uint8_t fixed[512];
    uint8_t *block = total <= sizeof fixed ? fixed : static_cast<uint8_t *>(port_malloc(total, false));
    if (block == nullptr) {
        return nullptr;
    }
    uint8_t *p = block;
    for (size_t i = 0; i < num_hid_devices; i++) {
        usb_hid_device_obj_t *d = &hid_devices[i];
        if (d->report_descriptor != nullptr) {
            memcpy(p, d->report_descriptor, d->report_descriptor_length);
        }
        p += d->report_descriptor_length;
        d->report_descriptor = nullptr;
    }
    return block;
}
