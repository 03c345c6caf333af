// The mass-storage class: one interface with a bulk IN and a bulk OUT
// endpoint, bulk-only transport, the SCSI block commands of msc_scsi.cpp
// over a disk of the disk-access layer. The transport runs in a thread of
// its own, which is where the disk's functions are called from.
#include <cerrno>
#include <cstring>

#include <zephyr/kernel.h>
#include <zephyr/storage/disk_access.h>
#include <zephyr/usb/class/usbd_msc.h>
#include <zephyr/usb/usbd.h>

#include "ports/zephyr/platform/usb/msc_scsi.h"
#include "ports/zephyr/platform/usb/usbd_internal.h"

#define MSC_REQ_GET_MAX_LUN 0xFEu
#define MSC_REQ_RESET 0xFFu
#define MSC_THREAD_PRIORITY 8

namespace {

enum : uint8_t { EV_XFER = 1, EV_ENABLE, EV_DISABLE, EV_RESET };

struct msc_event {
    uint8_t type;
    uint8_t ep;
    int16_t err;
    uint32_t len;
};

struct msc_data {
    usbd_class_data *c;
    usbd_msc_lun *cfg;
    uint8_t ep_in, ep_out;
    uint16_t mps;
    volatile bool enabled;
    k_msgq q;
    char q_buf[16 * sizeof(msc_event)];
    scsi_lun lun;
    scsi_cmd cmd;
    uint8_t cbw_buf[512];
    uint8_t data[SCSI_CHUNK];
    uint8_t csw[BOT_CSW_LENGTH];
};

msc_data g_msc;
usbd_msc_lun *g_luns;
// Set from any thread; the transport's thread folds it into the unit's
// attention before a command (the unit itself is the thread's alone).
bool g_medium_changed;
K_THREAD_STACK_DEFINE(g_msc_stack, 4096);
k_thread g_msc_thread;

// ---- The disk below the unit ---------------------------------------------------

int disk_status(void *ctx) {
    return disk_access_status(static_cast<usbd_msc_lun *>(ctx)->disk);
}

int disk_read(void *ctx, uint8_t *buf, uint32_t lba, uint32_t count) {
    return disk_access_read(static_cast<usbd_msc_lun *>(ctx)->disk, buf, lba, count);
}

int disk_write(void *ctx, const uint8_t *buf, uint32_t lba, uint32_t count) {
    return disk_access_write(static_cast<usbd_msc_lun *>(ctx)->disk, buf, lba, count);
}

int disk_sync(void *ctx) {
    return disk_access_ioctl(static_cast<usbd_msc_lun *>(ctx)->disk, DISK_IOCTL_CTRL_SYNC, nullptr);
}

int disk_sectors(void *ctx, uint32_t *count) {
    return disk_access_ioctl(static_cast<usbd_msc_lun *>(ctx)->disk, DISK_IOCTL_GET_SECTOR_COUNT, count);
}

const scsi_disk_ops g_disk_ops = {disk_status, disk_read, disk_write, disk_sync, disk_sectors};

// ---- The transport thread --------------------------------------------------------

void post(uint8_t type, uint8_t ep = 0, int err = 0, uint32_t len = 0) {
    msc_event ev = {type, ep, (int16_t)err, len};
    if (k_msgq_put(&g_msc.q, &ev, K_NO_WAIT) != 0) {
        printk("usbd msc: event queue full\n");
    }
}

// Waits for the end of the transfer on ep; false (and no count) when the
// function was disabled or reset meanwhile.
bool wait_xfer(uint8_t ep, uint32_t *len) {
    for (;;) {
        msc_event ev;
        k_msgq_get(&g_msc.q, &ev, K_FOREVER);
        switch (ev.type) {
            case EV_XFER:
                // The end of a transfer an earlier command left behind (its
                // abort is reported late) while this one still runs.
                if (ev.ep != ep || (ev.err == -ECONNABORTED && udc_ep_busy(ep))) {
                    continue;
                }
                if (ev.err != 0 && ev.err != -EOVERFLOW) {
                    return false;
                }
                *len = ev.len;
                return true;
            case EV_ENABLE:
                g_msc.enabled = true;
                return false;
            case EV_DISABLE:
                g_msc.enabled = false;
                return false;
            case EV_RESET:
                return false;
            default:
                break;
        }
    }
}

// The controller refused a transfer: the function is going away (its
// endpoints are off) or was reset. Waits for what the stack says next, so
// that the thread does not try again at once for ever.
bool refused() {
    for (;;) {
        msc_event ev;
        k_msgq_get(&g_msc.q, &ev, K_FOREVER);
        switch (ev.type) {
            case EV_ENABLE:
                g_msc.enabled = true;
                return false;
            case EV_DISABLE:
                g_msc.enabled = false;
                return false;
            case EV_RESET:
                return false;
            default:
                break;  // the end of a transfer from before
        }
    }
}

// Starts a transfer and waits for its end; false when it could not start or
// the function went away meanwhile.
bool transfer(uint8_t ep, uint8_t *buf, uint32_t n, uint32_t *len) {
    if (udc_ep_enqueue(ep, buf, n, false) != 0) {
        return refused();
    }
    return wait_xfer(ep, len);
}

bool send(uint8_t *buf, uint32_t n) {
    uint32_t len;
    return transfer(g_msc.ep_in, buf, n, &len);
}

// One command: wrapper, data phase, status. False when the function went
// away (or was reset) in the middle.
bool one_command() {
    uint32_t len;
    if (!transfer(g_msc.ep_out, g_msc.cbw_buf, g_msc.mps, &len)) {
        return false;
    }
    bot_cbw cbw;
    if (!bot_cbw_parse(g_msc.cbw_buf, len, 0, &cbw)) {
        // Not a valid command: both endpoints stall until the host's reset
        // recovery (class reset, then both halts cleared).
        udc_ep_set_halt(g_msc.ep_in);
        udc_ep_set_halt(g_msc.ep_out);
        for (;;) {
            msc_event ev;
            k_msgq_get(&g_msc.q, &ev, K_FOREVER);
            if (ev.type == EV_RESET) {
                return true;
            }
            if (ev.type == EV_DISABLE) {
                g_msc.enabled = false;
                return false;
            }
        }
    }
    scsi_cmd *cmd = &g_msc.cmd;
    if (__atomic_exchange_n(&g_medium_changed, false, __ATOMIC_ACQ_REL)) {
        g_msc.lun.attention = true;
    }
    scsi_begin(&g_msc.lun, cmd, cbw.cb, cbw.cb_length);
    bot_plan plan = bot_plan_data(cbw.data_length, cbw.data_in, cmd->dir, cmd->length);
    uint32_t moved = 0;
    if (plan.dir == SCSI_DIR_IN) {
        while (moved < plan.length) {
            uint32_t want = plan.length - moved;
            size_t n = scsi_data_in(&g_msc.lun, cmd, g_msc.data, want < SCSI_CHUNK ? want : SCSI_CHUNK);
            if (n == 0) {
                break;
            }
            if (!send(g_msc.data, (uint32_t)n)) {
                return false;
            }
            moved += (uint32_t)n;
        }
        if (moved < cbw.data_length) {
            udc_ep_set_halt(g_msc.ep_in);
        }
    } else if (plan.dir == SCSI_DIR_OUT) {
        while (moved < plan.length) {
            uint32_t want = plan.length - moved;
            uint32_t n = want < SCSI_CHUNK ? want : SCSI_CHUNK;
            if (!transfer(g_msc.ep_out, g_msc.data, n, &len)) {
                return false;
            }
            bool ok = scsi_data_out(&g_msc.lun, cmd, g_msc.data, len);
            moved += len;
            if (!ok || len < n) {
                break;
            }
        }
        if (moved < cbw.data_length) {
            udc_ep_set_halt(g_msc.ep_out);
        }
    } else {
        if (plan.stall_in) {
            udc_ep_set_halt(g_msc.ep_in);
        }
        if (plan.stall_out) {
            udc_ep_set_halt(g_msc.ep_out);
        }
    }
    uint8_t status = plan.phase_error ? BOT_CSW_PHASE_ERROR : scsi_end(&g_msc.lun, cmd);
    bot_csw_build(g_msc.csw, cbw.tag, cbw.data_length - moved, status);
    // A halted IN endpoint keeps the status until the host clears the halt.
    return send(g_msc.csw, BOT_CSW_LENGTH);
}

void thread_main(void *, void *, void *) {
    for (;;) {
        while (!g_msc.enabled) {
            msc_event ev;
            k_msgq_get(&g_msc.q, &ev, K_FOREVER);
            if (ev.type == EV_ENABLE) {
                g_msc.enabled = true;
            }
        }
        while (g_msc.enabled) {
            one_command();
        }
    }
}

// ---- The class -------------------------------------------------------------------

int msc_init(usbd_class_data *c) {
    msc_data *d = &g_msc;
    d->c = c;
    d->cfg = g_luns;
    if (d->cfg == nullptr) {
        return -ENODEV;
    }
    usbd_claim_iface(c->ctx);
    d->ep_in = usbd_claim_ep(c->ctx, true, c);
    d->ep_out = usbd_claim_ep(c->ctx, false, c);
    if (d->ep_in == 0 || d->ep_out == 0) {
        return -ENOMEM;
    }
    disk_access_init(d->cfg->disk);
    scsi_lun_init(&d->lun, &g_disk_ops, d->cfg, d->cfg->vendor, d->cfg->product, d->cfg->revision);
    k_msgq_init(&d->q, d->q_buf, sizeof(msc_event), 16);
    k_thread_create(&g_msc_thread, g_msc_stack, K_THREAD_STACK_SIZEOF(g_msc_stack), thread_main, nullptr, nullptr,
                    nullptr, MSC_THREAD_PRIORITY, 0, K_NO_WAIT);
    k_thread_name_set(&g_msc_thread, "usbd_msc");
    return 0;
}

void msc_descriptors(usbd_class_data *c, usbd_speed speed, usbd_desc_buf *out) {
    uint16_t bulk = speed == USBD_SPEED_HS ? 512 : 64;
    const uint8_t iface[9] = {9, USB_DESC_INTERFACE, c->first_iface, 0, 2, USB_BCC_MASS_STORAGE, 0x06, 0x50,
                              c->label != nullptr ? c->str_idx : (uint8_t)0};
    usbd_desc_put(out, iface, sizeof iface);
    usbd_desc_endpoint(out, g_msc.ep_in, USB_EP_TYPE_BULK, bulk, 0);
    usbd_desc_endpoint(out, g_msc.ep_out, USB_EP_TYPE_BULK, bulk, 0);
}

void msc_enable(usbd_class_data *c, bool on) {
    if (on) {
        g_msc.mps = usbd_bus_speed(c->ctx) == USBD_SPEED_HS ? 512 : 64;
        udc_ep_enable(g_msc.ep_in, USB_EP_TYPE_BULK, g_msc.mps);
        udc_ep_enable(g_msc.ep_out, USB_EP_TYPE_BULK, g_msc.mps);
        post(EV_ENABLE);
        return;
    }
    udc_ep_disable(g_msc.ep_in);
    udc_ep_disable(g_msc.ep_out);
    post(EV_DISABLE);
}

int msc_control(usbd_class_data *c, const usb_setup_packet *s, uint8_t *buf, size_t len) {
    (void)len;
    if (usb_reqtype_type(s) != USB_REQTYPE_TYPE_CLASS || (uint8_t)s->wIndex != c->first_iface) {
        return -1;
    }
    if (s->bRequest == MSC_REQ_GET_MAX_LUN && usb_reqtype_is_to_host(s) && s->wValue == 0 && s->wLength == 1) {
        buf[0] = 0;
        return 1;
    }
    if (s->bRequest == MSC_REQ_RESET && !usb_reqtype_is_to_host(s) && s->wValue == 0 && s->wLength == 0) {
        // Reset recovery: whatever command ran is dropped; the endpoints
        // stay halted until the host clears them.
        udc_ep_dequeue(g_msc.ep_in);
        udc_ep_dequeue(g_msc.ep_out);
        post(EV_RESET);
        return 0;
    }
    return -1;
}

void msc_xfer_done(usbd_class_data *c, uint8_t ep, uint8_t *buf, size_t len, int err) {
    (void)c;
    (void)buf;
    post(EV_XFER, ep, err, (uint32_t)len);
}

const usbd_class_api msc_api = {
    msc_init, msc_descriptors, msc_enable, msc_control, nullptr, msc_xfer_done, nullptr, nullptr,
};

}  // namespace

void usbd_msc_add_lun(usbd_msc_lun *lun) {
    // One unit on this board: the first stays.
    if (g_luns == nullptr) {
        g_luns = lun;
    }
}

void usbd_msc_medium_changed() {
    __atomic_store_n(&g_medium_changed, true, __ATOMIC_RELEASE);
}

usbd_class_data z_usbd_class_msc_0 = {"msc_0", &msc_api, &g_msc, nullptr, 0, 0, 0, 0, nullptr};
