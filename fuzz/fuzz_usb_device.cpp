// Fuzzing target: the device stack as the board runs it (controller, chapter
// 9 control pipe, descriptors, CDC ACM, bulk-only mass storage with SCSI over
// a RAM disk, HID) under an arbitrary host: setup packets, data stages,
// packets on any endpoint, bus resets, suspends, power loss, stale packets
// from before a reset, an IN ring that fills up, and the application reading,
// writing and submitting reports meanwhile. The input is a list of such
// steps. Any crash, sanitizer report, hang or broken rule below is a fault:
// no IN packet exceeds its endpoint's size, and no control read returns more
// than the host asked for.
//
// The stack's state carries over from one input to the next (its threads
// live on); every input starts with power and a bus reset.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zephyr/device.h>
#include <zephyr/devicetree.h>
#include <zephyr/drivers/uart.h>
#include <zephyr/kernel.h>
#include <zephyr/storage/disk_access.h>
#include <zephyr/usb/class/usbd_hid.h>
#include <zephyr/usb/class/usbd_msc.h>
#include <zephyr/usb/usbd.h>

#include "fuzz/usb_fuzz_kernel.h"
#include "ports/zephyr/platform/drivers/devices.h"
#include "sim/usb_wire.h"

USBD_DEVICE_DEFINE(fuzz_usbd, DEVICE_DT_GET(DT_NODELABEL(zephyr_udc0)), 0x1209, 0x000C);
USBD_DESC_LANG_DEFINE(fuzz_lang);
USBD_DESC_MANUFACTURER_DEFINE(fuzz_mfr, "Maker");
USBD_DESC_PRODUCT_DEFINE(fuzz_product, "Board");
USBD_DESC_CONFIG_DEFINE(fuzz_fs_desc, "FS Configuration");
USBD_DESC_CONFIG_DEFINE(fuzz_hs_desc, "HS Configuration");
USBD_CONFIGURATION_DEFINE(fuzz_fs_config, 0, 100, &fuzz_fs_desc);
USBD_CONFIGURATION_DEFINE(fuzz_hs_config, 0, 100, &fuzz_hs_desc);
USBD_DEFINE_MSC_LUN(fuzzdisk, "FUZZDISK", "Zephyr", "FlashDisk", "0.00");

namespace {

// ---- The disk ---------------------------------------------------------------------

constexpr uint32_t BLOCKS = 128;
uint8_t g_blocks[BLOCKS * 512];
int g_status = DISK_STATUS_OK;
int g_read_err, g_write_err, g_sync_err;

int disk_init(disk_info *) {
    return 0;
}

int disk_status(disk_info *) {
    return g_status;
}

int disk_read(disk_info *, uint8_t *buf, uint32_t sector, uint32_t count) {
    if (sector > BLOCKS || count > BLOCKS - sector) {
        fprintf(stderr, "read past the disk: %u+%u\n", sector, count);
        abort();
    }
    if (g_read_err != 0) {
        return g_read_err;
    }
    memcpy(buf, g_blocks + sector * 512, count * 512);
    return 0;
}

int disk_write(disk_info *, const uint8_t *buf, uint32_t sector, uint32_t count) {
    if (sector > BLOCKS || count > BLOCKS - sector) {
        fprintf(stderr, "write past the disk: %u+%u\n", sector, count);
        abort();
    }
    if (g_status & DISK_STATUS_WR_PROTECT) {
        fprintf(stderr, "write reached a protected disk\n");
        abort();
    }
    if (g_write_err != 0) {
        return g_write_err;
    }
    memcpy(g_blocks + sector * 512, buf, count * 512);
    return 0;
}

int disk_ioctl(disk_info *, uint8_t cmd, void *buf) {
    switch (cmd) {
        case DISK_IOCTL_GET_SECTOR_COUNT:
            *static_cast<uint32_t *>(buf) = BLOCKS;
            return 0;
        case DISK_IOCTL_GET_SECTOR_SIZE:
            *static_cast<uint32_t *>(buf) = 512;
            return 0;
        case DISK_IOCTL_CTRL_SYNC:
            return g_sync_err;
        default:
            return 0;
    }
}

const disk_operations g_disk_ops = {disk_init, disk_status, disk_read, disk_write, disk_ioctl};
disk_info g_disk = {nullptr, "FUZZDISK", &g_disk_ops, nullptr, 0};

// ---- HID application ----------------------------------------------------------------

// A keyboard with report ID 1 (8 in, 1 out) and a vendor report 4 (16 in, 16 out).
const uint8_t g_report_desc[] = {
    0x05, 0x01, 0x09, 0x06, 0xa1, 0x01, 0x85, 0x01, 0x05, 0x07, 0x19, 0xe0, 0x29, 0xe7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01, 0x05, 0x08,
    0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00,
    0x26, 0xff, 0x00, 0x05, 0x07, 0x19, 0x00, 0x2a, 0xff, 0x00, 0x81, 0x00, 0xc0,
    0x06, 0x00, 0xff, 0x09, 0x01, 0xa1, 0x01, 0x85, 0x04, 0x15, 0x00, 0x26, 0xff, 0x00, 0x75, 0x08, 0x95, 0x10,
    0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xc0,
};
uint8_t g_last_report[64];

void hid_ready(const device *, const bool) {
}

int hid_get(const device *, const uint8_t type, const uint8_t id, const uint16_t len, uint8_t *const buf) {
    if (type != HID_REPORT_TYPE_INPUT && type != HID_REPORT_TYPE_FEATURE) {
        return -ENOTSUP;
    }
    size_t n = id == 4 ? 17 : 9;
    if (n > len) {
        n = len;
    }
    memset(buf, id, n);  // every byte the class gave is written
    return (int)n;
}

int hid_set(const device *, const uint8_t, const uint8_t, const uint16_t len, const uint8_t *const buf) {
    if (len > sizeof g_last_report) {
        return -EINVAL;
    }
    memcpy(g_last_report, buf, len);  // every byte the class claims is read
    return 0;
}

void hid_protocol(const device *, const uint8_t) {
}

const hid_device_ops g_hid_ops = {hid_ready, hid_get, hid_set, nullptr, nullptr, hid_protocol, nullptr, nullptr};

// ---- CDC application ------------------------------------------------------------------

void cdc_irq(const device *dev, void *) {
    // Like the serial driver: takes a few bytes at a time while it is told to.
    uart_irq_update(dev);
    if (uart_irq_rx_ready(dev)) {
        uint8_t b[16];
        uart_fifo_read(dev, b, sizeof b);
    }
}

void msg_cb(usbd_context *const, const usbd_msg *const) {
}

void start() {
    z_udc_init();
    disk_access_register(&g_disk);
    usbd_add_descriptor(&fuzz_usbd, &fuzz_lang);
    usbd_add_descriptor(&fuzz_usbd, &fuzz_mfr);
    usbd_add_descriptor(&fuzz_usbd, &fuzz_product);
    const usbd_speed speeds[] = {USBD_SPEED_HS, USBD_SPEED_FS};
    usbd_add_configuration(&fuzz_usbd, USBD_SPEED_HS, &fuzz_hs_config);
    usbd_add_configuration(&fuzz_usbd, USBD_SPEED_FS, &fuzz_fs_config);
    for (usbd_speed s : speeds) {
        usbd_register_class(&fuzz_usbd, "cdc_acm_0", s, 1);
        usbd_register_class(&fuzz_usbd, "cdc_acm_1", s, 1);
        usbd_register_class(&fuzz_usbd, "msc_0", s, 1);
        usbd_register_class(&fuzz_usbd, "hid_0", s, 1);
        usbd_device_set_code_triple(&fuzz_usbd, s, USB_BCC_MISCELLANEOUS, 0x02, 0x01);
    }
    usbd_self_powered(&fuzz_usbd, false);
    usbd_msg_register_cb(&fuzz_usbd, msg_cb);
    hid_device_register(DEVICE_DT_GET(DT_NODELABEL(hid_dev_0)), g_report_desc, sizeof g_report_desc, &g_hid_ops);
    if (usbd_init(&fuzz_usbd) != 0 || usbd_enable(&fuzz_usbd) != 0) {
        fprintf(stderr, "the stack did not start\n");
        abort();
    }
    const device *uarts[] = {DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart0)), DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart1))};
    for (const device *u : uarts) {
        uart_irq_callback_user_data_set(u, cdc_irq, nullptr);
        uart_irq_rx_enable(u);
    }
    usb_fuzz_settle();
}

// ---- The rules ------------------------------------------------------------------------

uint16_t g_setup_length;   // wLength of the last setup packet
bool g_setup_in;
size_t g_ctrl_in_bytes;    // sent on endpoint 0 since then
uint16_t g_mps = 64;

void check_in_log() {
    static const bool trace = getenv("USB_FUZZ_TRACE") != nullptr;
    std::vector<usb_fuzz_in_t> *log = usb_fuzz_in_log();
    for (const usb_fuzz_in_t &r : *log) {
        if (trace) {
            fprintf(stderr, "in ep %u kind %u:", r.ep, r.kind);
            for (uint8_t b : r.data) {
                fprintf(stderr, " %02x", b);
            }
            fprintf(stderr, "\n");
        }
        if (r.kind != SIM_USB_DATA) {
            continue;
        }
        size_t limit = r.ep == 0 ? 64 : g_mps;
        if (r.data.size() > limit) {
            fprintf(stderr, "IN packet of %zu bytes on endpoint %u (limit %zu)\n", r.data.size(), r.ep, limit);
            abort();
        }
        if (r.ep == 0) {
            g_ctrl_in_bytes += r.data.size();
            if (g_setup_in && g_ctrl_in_bytes > g_setup_length) {
                fprintf(stderr, "control read of %zu bytes for a request of %u\n", g_ctrl_in_bytes, g_setup_length);
                abort();
            }
        }
    }
    log->clear();
}

// A valid command wrapper with the input's command block, so that the SCSI
// layer is reached often.
void send_cbw(uint8_t ep, const uint8_t *p, size_t n) {
    uint8_t w[31] = {0x55, 0x53, 0x42, 0x43};
    uint32_t len = n > 0 ? (uint32_t)p[0] * 512u / 4u : 0;
    w[4] = 0x11;
    memcpy(w + 8, &len, 4);
    w[12] = n > 1 && (p[1] & 1) ? 0x80 : 0x00;
    w[14] = n > 2 ? (uint8_t)(1 + p[2] % 16) : 10;
    for (size_t i = 3; i < n && i < 19; i++) {
        w[15 + i - 3] = p[i];
    }
    usb_fuzz_host_record(ep, SIM_USB_DATA, w, 31, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started;
    if (!started) {
        started = true;
        start();
    }
    // Power, a reset at the input's chosen speed, nothing left over on the cable.
    usb_fuzz_drop_out_queues();
    usb_fuzz_set_in_room(SIZE_MAX);
    usb_fuzz_set_vbus(true);
    g_status = DISK_STATUS_OK;
    g_read_err = g_write_err = g_sync_err = 0;
    uint8_t speed = size > 0 && (data[0] & 1) ? SIM_USB_SPEED_HIGH : SIM_USB_SPEED_FULL;
    g_mps = speed == SIM_USB_SPEED_HIGH ? 512 : 64;
    usb_fuzz_bus_reset(speed);
    usb_fuzz_settle();
    usb_fuzz_in_log()->clear();
    g_setup_in = false;
    size_t i = size > 0 ? 1 : 0;
    auto take = [&](size_t n) -> const uint8_t * {
        if (i + n > size) {
            i = size;
            return nullptr;
        }
        const uint8_t *p = data + i;
        i += n;
        return p;
    };
    while (i < size) {
        uint8_t op = data[i++];
        if (getenv("USB_FUZZ_TRACE") != nullptr) {
            fprintf(stderr, "op %u\n", op % 16);
        }
        switch (op % 16) {
            case 0: {  // setup packet
                const uint8_t *p = take(8);
                if (p == nullptr) {
                    break;
                }
                g_setup_in = (p[0] & 0x80) != 0;
                g_setup_length = (uint16_t)(p[6] | p[7] << 8);
                g_ctrl_in_bytes = 0;
                usb_fuzz_host_record(0, SIM_USB_SETUP, p, 8, false);
                break;
            }
            case 1: {  // data on endpoint 0
                const uint8_t *n = take(1);
                const uint8_t *p = n ? take(*n % 65) : nullptr;
                if (p != nullptr) {
                    usb_fuzz_host_record(0, SIM_USB_DATA, p, (uint16_t)(*n % 65), false);
                }
                break;
            }
            case 2:
            case 3: {  // a packet on another endpoint
                const uint8_t *h = take(3);
                if (h == nullptr) {
                    break;
                }
                uint16_t len = (uint16_t)((h[1] | h[2] << 8) % 513);
                const uint8_t *p = take(len);
                if (p != nullptr) {
                    usb_fuzz_host_record((uint8_t)(1 + h[0] % 7), SIM_USB_DATA, p, len, false);
                }
                break;
            }
            case 4: {
                const uint8_t *p = take(1);
                uint8_t s = p && (*p & 1) ? SIM_USB_SPEED_HIGH : SIM_USB_SPEED_FULL;
                g_mps = s == SIM_USB_SPEED_HIGH ? 512 : 64;
                usb_fuzz_bus_reset(s);
                g_setup_in = false;
                break;
            }
            case 5:
                usb_fuzz_host_record(0, SIM_USB_SUSPEND, nullptr, 0, false);
                break;
            case 6:
                usb_fuzz_host_record(0, SIM_USB_RESUME, nullptr, 0, false);
                break;
            case 7: {  // power lost and back
                usb_fuzz_set_vbus(false);
                usb_fuzz_settle();
                usb_fuzz_set_vbus(true);
                break;
            }
            case 8:
                usb_fuzz_pass_time();
                break;
            case 9: {  // room in the IN rings
                const uint8_t *p = take(1);
                usb_fuzz_set_in_room(p == nullptr || *p >= 0x80 ? SIZE_MAX : (size_t)(*p % 16));
                break;
            }
            case 10: {  // the application reads or writes a serial port
                const uint8_t *p = take(2);
                if (p == nullptr) {
                    break;
                }
                const device *u = p[0] & 1 ? DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart1))
                                           : DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart0));
                uint8_t buf[256];
                if (p[0] & 2) {
                    uart_fifo_read(u, buf, p[1]);
                } else {
                    memset(buf, 'x', sizeof buf);
                    uart_fifo_fill(u, buf, p[1]);
                }
                break;
            }
            case 11: {  // an input report
                const uint8_t *n = take(1);
                const uint8_t *p = n ? take(*n % 70) : nullptr;
                if (p != nullptr) {
                    hid_device_submit_report(DEVICE_DT_GET(DT_NODELABEL(hid_dev_0)), (uint16_t)(*n % 70), p);
                }
                break;
            }
            case 12: {  // the disk's state
                const uint8_t *p = take(1);
                if (p != nullptr) {
                    g_status = (*p & 1 ? DISK_STATUS_WR_PROTECT : 0) | (*p & 2 ? DISK_STATUS_NOMEDIA : 0);
                    g_read_err = *p & 4 ? -EIO : 0;
                    g_write_err = *p & 8 ? -EIO : (*p & 16 ? -EROFS : 0);
                    g_sync_err = *p & 32 ? -EIO : 0;
                }
                break;
            }
            case 13: {  // a packet from before the last reset
                const uint8_t *h = take(2);
                const uint8_t *p = h ? take(h[1] % 65) : nullptr;
                if (p != nullptr) {
                    usb_fuzz_host_record((uint8_t)(h[0] % 8), h[0] & 0x80 ? SIM_USB_SETUP : SIM_USB_DATA, p,
                                         (uint16_t)(h[1] % 65), true);
                }
                break;
            }
            case 14: {  // a command wrapper
                const uint8_t *h = take(20);
                if (h != nullptr) {
                    send_cbw((uint8_t)(1 + h[19] % 7), h, 19);
                }
                break;
            }
            default:  // an empty packet on an endpoint
            {
                const uint8_t *p = take(1);
                if (p != nullptr) {
                    usb_fuzz_host_record((uint8_t)(*p % 8), SIM_USB_DATA, nullptr, 0, false);
                }
                break;
            }
        }
        usb_fuzz_settle();
        check_in_log();
    }
    return 0;
}
