// The HID class: one interface with an interrupt IN endpoint (input
// reports) and an interrupt OUT endpoint (output reports), its report
// descriptor registered by the application, and the class requests (get and
// set report, idle and protocol) passed to the application's callbacks.
#include <cerrno>
#include <cstring>

#include <zephyr/kernel.h>
#include <zephyr/usb/class/usbd_hid.h>
#include <zephyr/usb/usbd.h>

#include "ports/zephyr/platform/usb/usbd_internal.h"

#define HID_REQ_GET_REPORT 0x01u
#define HID_REQ_GET_IDLE 0x02u
#define HID_REQ_GET_PROTOCOL 0x03u
#define HID_REQ_SET_REPORT 0x09u
#define HID_REQ_SET_IDLE 0x0Au
#define HID_REQ_SET_PROTOCOL 0x0Bu
#define HID_DESC_HID 0x21u
#define HID_DESC_REPORT 0x22u
#define HID_REPORT_MAX 64u

namespace {

struct hid_data {
    usbd_class_data *c;
    const uint8_t *rdesc;
    uint16_t rsize;
    const hid_device_ops *ops;
    uint8_t ep_in, ep_out;
    volatile bool enabled;
    uint8_t protocol;
    uint8_t idle;
    uint8_t in_buf[HID_REPORT_MAX];
    uint8_t out_buf[HID_REPORT_MAX];
    k_sem in_free;  // given while no input report is on its way
};

hid_data g_hid;

void arm_out(hid_data *d) {
    if (d->enabled) {
        udc_ep_enqueue(d->ep_out, d->out_buf, sizeof d->out_buf, false);
    }
}

int hid_init(usbd_class_data *c) {
    hid_data *d = &g_hid;
    d->c = c;
    if (d->rdesc == nullptr || d->rsize == 0 || d->ops == nullptr) {
        return -EINVAL;
    }
    usbd_claim_iface(c->ctx);
    d->ep_in = usbd_claim_ep(c->ctx, true, c);
    d->ep_out = usbd_claim_ep(c->ctx, false, c);
    if (d->ep_in == 0 || d->ep_out == 0) {
        return -ENOMEM;
    }
    d->protocol = HID_PROTOCOL_REPORT;
    k_sem_init(&d->in_free, 1, 1);
    return 0;
}

void hid_descriptor(hid_data *d, uint8_t out[9]) {
    const uint8_t desc[9] = {9, HID_DESC_HID, 0x11, 0x01, 0x00, 1, HID_DESC_REPORT, (uint8_t)d->rsize,
                             (uint8_t)(d->rsize >> 8)};
    memcpy(out, desc, sizeof desc);
}

void hid_descriptors(usbd_class_data *c, usbd_speed speed, usbd_desc_buf *out) {
    hid_data *d = &g_hid;
    const uint8_t iface[9] = {9, USB_DESC_INTERFACE, c->first_iface, 0, 2, USB_BCC_HID, 0, 0,
                              c->label != nullptr ? c->str_idx : (uint8_t)0};
    usbd_desc_put(out, iface, sizeof iface);
    uint8_t hid[9];
    hid_descriptor(d, hid);
    usbd_desc_put(out, hid, sizeof hid);
    // One report per millisecond each way.
    uint8_t interval = speed == USBD_SPEED_HS ? 4 : 1;
    usbd_desc_endpoint(out, d->ep_in, USB_EP_TYPE_INTERRUPT, HID_REPORT_MAX, interval);
    usbd_desc_endpoint(out, d->ep_out, USB_EP_TYPE_INTERRUPT, HID_REPORT_MAX, interval);
}

void hid_enable(usbd_class_data *c, bool on) {
    (void)c;
    hid_data *d = &g_hid;
    if (on) {
        udc_ep_enable(d->ep_in, USB_EP_TYPE_INTERRUPT, HID_REPORT_MAX);
        udc_ep_enable(d->ep_out, USB_EP_TYPE_INTERRUPT, HID_REPORT_MAX);
        d->enabled = true;
        d->protocol = HID_PROTOCOL_REPORT;
        arm_out(d);
    } else {
        d->enabled = false;
        udc_ep_disable(d->ep_in);
        udc_ep_disable(d->ep_out);
    }
    if (d->ops->iface_ready != nullptr) {
        d->ops->iface_ready(&z_device_dt_label_hid_dev_0, on);
    }
}

int hid_control(usbd_class_data *c, const usb_setup_packet *s, uint8_t *buf, size_t len) {
    hid_data *d = &g_hid;
    const device *dev = &z_device_dt_label_hid_dev_0;
    if (usb_reqtype_type(s) != USB_REQTYPE_TYPE_CLASS || (uint8_t)s->wIndex != c->first_iface) {
        return -1;
    }
    bool in = usb_reqtype_is_to_host(s);
    uint8_t type = (uint8_t)(s->wValue >> 8), id = (uint8_t)s->wValue;
    switch (s->bRequest) {
        case HID_REQ_GET_REPORT:
            if (!in || d->ops->get_report == nullptr) {
                return -1;
            }
            return d->ops->get_report(dev, type, id, (uint16_t)len, buf);
        case HID_REQ_SET_REPORT:
            if (in || d->ops->set_report == nullptr) {
                return -1;
            }
            return d->ops->set_report(dev, type, id, (uint16_t)len, buf) < 0 ? -1 : 0;
        case HID_REQ_GET_IDLE:
            if (!in) {
                return -1;
            }
            buf[0] = d->ops->get_idle != nullptr ? (uint8_t)d->ops->get_idle(dev, id) : d->idle;
            return 1;
        case HID_REQ_SET_IDLE:
            if (in) {
                return -1;
            }
            d->idle = type;
            if (d->ops->set_idle != nullptr) {
                d->ops->set_idle(dev, id, (uint32_t)type * 4);
            }
            return 0;
        case HID_REQ_GET_PROTOCOL:
            if (!in) {
                return -1;
            }
            buf[0] = d->protocol;
            return 1;
        case HID_REQ_SET_PROTOCOL:
            if (in || s->wValue > 1) {
                return -1;
            }
            d->protocol = (uint8_t)s->wValue;
            if (d->ops->set_protocol != nullptr) {
                d->ops->set_protocol(dev, d->protocol);
            }
            return 0;
        default:
            return -1;
    }
}

int hid_get_desc(usbd_class_data *c, const usb_setup_packet *s, uint8_t *buf, size_t max) {
    hid_data *d = &g_hid;
    if ((uint8_t)s->wIndex != c->first_iface) {
        return -1;
    }
    uint8_t type = (uint8_t)(s->wValue >> 8);
    if (type == HID_DESC_REPORT) {
        memcpy(buf, d->rdesc, d->rsize < max ? d->rsize : max);
        return d->rsize;
    }
    if (type == HID_DESC_HID) {
        uint8_t hid[9];
        hid_descriptor(d, hid);
        memcpy(buf, hid, max < 9 ? max : 9);
        return 9;
    }
    return -1;
}

void hid_xfer_done(usbd_class_data *c, uint8_t ep, uint8_t *buf, size_t len, int err) {
    (void)c;
    hid_data *d = &g_hid;
    const device *dev = &z_device_dt_label_hid_dev_0;
    if (ep == d->ep_in) {
        if (d->ops->input_report_done != nullptr && err == 0) {
            d->ops->input_report_done(dev, buf);
        }
        k_sem_give(&d->in_free);
        return;
    }
    if (ep == d->ep_out) {
        if (err == 0 && len > 0) {
            if (d->ops->output_report != nullptr) {
                d->ops->output_report(dev, (uint16_t)len, buf);
            } else if (d->ops->set_report != nullptr) {
                d->ops->set_report(dev, HID_REPORT_TYPE_OUTPUT, 0, (uint16_t)len, buf);
            }
        }
        if (err != -ECONNABORTED) {
            arm_out(d);
        }
    }
}

const usbd_class_api hid_api = {
    hid_init, hid_descriptors, hid_enable, hid_control, hid_get_desc, hid_xfer_done, nullptr, nullptr,
};

}  // namespace

const device z_device_dt_label_hid_dev_0 = {"hid_dev_0", nullptr, nullptr, &g_hid, nullptr};

usbd_class_data z_usbd_class_hid_0 = {"hid_0", &hid_api, &g_hid, "HID0", 0, 0, 0, 0, nullptr};

int hid_device_register(const device *dev, const uint8_t *const rdesc, const uint16_t rsize,
                        const hid_device_ops *const ops) {
    if (dev != &z_device_dt_label_hid_dev_0 || rdesc == nullptr || rsize == 0 || ops == nullptr) {
        return -EINVAL;
    }
    if (g_hid.c != nullptr && g_hid.c->ctx != nullptr && g_hid.c->ctx->initialized) {
        return -EBUSY;
    }
    g_hid.rdesc = rdesc;
    g_hid.rsize = rsize;
    g_hid.ops = ops;
    return 0;
}

int hid_device_submit_report(const device *dev, const uint16_t size, const uint8_t *const report) {
    hid_data *d = &g_hid;
    if (dev != &z_device_dt_label_hid_dev_0) {
        return -EINVAL;
    }
    if (size > HID_REPORT_MAX) {
        return -ENOSPC;
    }
    // Waits for the report before (the host takes one per interval); a host
    // that has not taken it for a second (it suspended the bus, or stopped
    // polling) gets no more: -EBUSY.
    for (int tries = 0;; tries++) {
        if (!d->enabled) {
            return -EACCES;
        }
        if (k_sem_take(&d->in_free, K_MSEC(10)) == 0) {
            break;
        }
        if (tries == 100) {
            return -EBUSY;
        }
    }
    if (!d->enabled) {
        k_sem_give(&d->in_free);
        return -EACCES;
    }
    memcpy(d->in_buf, report, size);
    int err = udc_ep_enqueue(d->ep_in, d->in_buf, size, false);
    if (err != 0) {
        k_sem_give(&d->in_free);
    }
    return err;
}
