// Fuzzing target: HID reports from the outside. The first byte chooses:
//  - even: the input is a report descriptor, read as the bench's host reads
//    one (sim/hid_report_parse);
//  - odd: devices are made from the input (report IDs with their input and
//    output lengths) and enabled as boot.py enables them, then the rest is a
//    list of SET_REPORT and GET_REPORT requests and output reports from the
//    host, with get_last_received_report between them.
// Any crash or sanitizer report is a fault, and so is a broken rule: a
// GET_REPORT answer never exceeds the request's length, and an output
// report Python sees has its report's length.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "py/gc.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "shared-bindings/usb_hid/__init__.h"
#include "shared-module/usb_hid/Device.h"
#include "shared-module/usb_hid/__init__.h"
#include "sim/hid_report_parse.h"
#include "supervisor/usb.h"

namespace {

alignas(16) char g_heap[64 * 1024];

[[noreturn]] void fault(const char *what) {
    fprintf(stderr, "rule broken: %s\n", what);
    abort();
}

void parse_descriptor(const uint8_t *data, size_t size) {
    std::vector<hid_report_info_t> reports;
    hid_report_parse(data, size, &reports);
}

const uint8_t g_desc[] = {0x06, 0x00, 0xff, 0x09, 0x01, 0xa1, 0x01, 0xc0};
usb_hid_device_obj_t g_devs[3];

void reports(const uint8_t *data, size_t size) {
    size_t i = 0;
    auto byte = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    // Up to three devices of one to six reports each; IDs may repeat and
    // may be 0 (a device without IDs).
    size_t ndev = 1 + byte() % 3;
    vx_obj_t objs[3];
    for (size_t d = 0; d < ndev; d++) {
        size_t nrep = 1 + byte() % USB_HID_MAX_REPORT_IDS_PER_DESCRIPTOR;
        uint8_t ids[USB_HID_MAX_REPORT_IDS_PER_DESCRIPTOR], in[USB_HID_MAX_REPORT_IDS_PER_DESCRIPTOR],
            out[USB_HID_MAX_REPORT_IDS_PER_DESCRIPTOR];
        for (size_t k = 0; k < nrep; k++) {
            ids[k] = byte() % 8;
            in[k] = byte() % 65;
            out[k] = byte() % 65;
        }
        common_hal_usb_hid_device_construct(&g_devs[d], g_desc, sizeof g_desc, 0xff00, 1, nrep, ids, in, out);
        g_devs[d].base.type = usb_hid_device_keyboard_obj.base.type;
        objs[d] = VX_OBJ_FROM_PTR(&g_devs[d]);
    }
    common_hal_usb_hid_enable(objs, ndev, 0);
    usb_hid_setup_devices();
    while (i < size) {
        uint8_t op = byte();
        uint8_t type = byte() % 4;
        uint8_t id = byte() % 9;
        uint16_t len = (uint16_t)(byte() % 80);
        if (op & 1) {
            uint8_t buf[96];
            memset(buf, 0xA5, sizeof buf);
            int n = usb_hid_get_report(type, id, buf, len);
            if (n > (int)len) {
                fault("a GET_REPORT answer longer than asked");
            }
            for (size_t k = len; k < sizeof buf; k++) {
                if (buf[k] != 0xA5) {
                    fault("GET_REPORT wrote past the request");
                }
            }
        } else {
            // The host's bytes, exactly len of them.
            std::vector<uint8_t> rep(len);
            for (uint16_t k = 0; k < len; k++) {
                rep[k] = byte();
            }
            usb_hid_set_report(type, id, rep.data(), len);
        }
        // Python looks at what arrived.
        size_t n;
        usb_hid_device_obj_t *active = usb_hid_active_devices(&n);
        for (size_t d = 0; d < n; d++) {
            for (uint8_t k = 0; k < active[d].num_report_ids; k++) {
                uint8_t rid = active[d].report_ids[k];
                vx_obj_t r = common_hal_usb_hid_device_get_last_received_report(&active[d], rid);
                if (r == vx_const_none) {
                    continue;
                }
                vx_buffer_info_t info;
                vx_get_buffer_raise(r, &info, VX_BUFFER_READ);
                int kk = usb_hid_device_report_index(&active[d], rid);
                if (info.len != active[d].out_report_lengths[kk]) {
                    fault("an output report of the wrong length");
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    if ((data[0] & 1) == 0) {
        parse_descriptor(data + 1, size - 1);
        return 0;
    }
    char top;
    vx_stack_set_top(&top);
    vx_stack_set_limit(64 * 1024);
    gc_init(g_heap, g_heap + sizeof g_heap);
    vx_init();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        reports(data + 1, size - 1);
        nlr_pop();
    }
    common_hal_usb_hid_disable();
    vx_deinit();
    gc_deinit();
    return 0;
}
