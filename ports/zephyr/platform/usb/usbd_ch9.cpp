// The control pipe: standard requests (chapter 9 of USB 2.0) answered by the
// stack, class requests passed to the class that owns the interface or
// endpoint. A request the device cannot honour gets STALL; so does one that
// arrives in a state where it is not allowed (interface and endpoint
// requests before a configuration is selected).
#include <cerrno>
#include <cstring>

#include <zephyr/kernel.h>
#include <zephyr/usb/usbd.h>

#include "ports/zephyr/platform/usb/usbd_internal.h"

namespace {

constexpr size_t CTRL_BUF = 1024;
// One buffer serves both directions: replies are built here by standard() or a class's control(),
// and the data stage of an OUT request lands here before that request is run.
uint8_t g_buf[CTRL_BUF];
// A copy is needed because the setup packet is a local of usbd_ch9_setup, which has returned long
// before the data arrives.
usb_setup_packet g_setup;   // the request whose OUT data stage runs
// True from the queueing of an OUT data stage until its completion, a new setup packet or a bus
// reset. While it is false, usbd_ch9_ctrl_out_done ignores completions on endpoint 0.
bool g_data_out;

// Refusals of both directions end here, whether the request had a data stage or not.
void stall() {
    udc_ep_set_halt(USB_EP_DIR_IN);
}

// Acknowledges a request from the host with an empty IN packet. It must come after the request has
// been carried out, since it tells the host that it succeeded.
void status_in() {
    udc_ep_enqueue(USB_EP_DIR_IN, g_buf, 0, true);
}

// Sends n bytes of the data stage (at most wLength); a zero-length packet
// ends it when it is shorter than asked and ends on a full packet.
void data_in(const usb_setup_packet &s, size_t n) {
    if (n > s.wLength) {
        n = s.wLength;
    }
    // The last argument asks for the closing zero-length packet. With 64 bytes for a wLength of
    // 255 it is true, because the host would otherwise wait for more; with 18 bytes for a wLength
    // of 18 it is false, because the host knows the end already.
    udc_ep_enqueue(USB_EP_DIR_IN, g_buf, n, n < s.wLength);
}

bool configured(usbd_context *ctx) {
    return ctx->configuration != 0;
}

// Each speed has its own list of configurations, so the same value can name a different node at
// full and at high speed. Null when no configuration is selected, since values start at 1.
usbd_config_node *current_config(usbd_context *ctx) {
    return usbd_config_find(ctx, usbd_bus_speed(ctx), ctx->configuration);
}

// Whether the endpoint belongs to the selected configuration.
bool ep_exists(usbd_context *ctx, uint8_t ep) {
    // Endpoint 0 exists in every state, so requests to it pass even before a configuration is
    // selected.
    if (usb_ep_idx(ep) == 0) {
        return true;
    }
    if (!configured(ctx)) {
        return false;
    }
    usbd_class_data *c = usbd_class_for_ep(ctx, ep);
    usbd_config_node *cn = current_config(ctx);
    if (c == nullptr || cn == nullptr) {
        return false;
    }
    // Having an owner is not enough: the class may be registered only in another configuration or
    // only at the other speed, and then its endpoint does not exist for the host now.
    for (unsigned i = 0; i < cn->n_classes; i++) {
        if (cn->classes[i] == c) {
            return true;
        }
    }
    return false;
}

// The class that owns the interface, provided it is part of the selected configuration; null
// otherwise, which callers turn into a STALL. It applies the same membership test as ep_exists.
usbd_class_data *iface_class(usbd_context *ctx, uint8_t iface) {
    if (!configured(ctx)) {
        return nullptr;
    }
    usbd_class_data *c = usbd_class_for_iface(ctx, iface);
    usbd_config_node *cn = current_config(ctx);
    if (c == nullptr || cn == nullptr) {
        return nullptr;
    }
    for (unsigned i = 0; i < cn->n_classes; i++) {
        if (cn->classes[i] == c) {
            return c;
        }
    }
    return nullptr;
}

// The value must be 0 or one that usbd_config_find knows at the current speed, because the lookup
// below is used without a null check; standard() tests this first. Selecting the value already in
// use also disables the classes and enables them again.
void set_configuration(usbd_context *ctx, uint8_t value) {
    usbd_ch9_deconfigure(ctx);
    if (value == 0) {
        return;
    }
    usbd_config_node *cn = usbd_config_find(ctx, usbd_bus_speed(ctx), value);
    // Set before the classes are enabled, so a class that looks at the context from its enable()
    // sees the new configuration.
    ctx->configuration = value;
    for (unsigned i = 0; i < cn->n_classes; i++) {
        usbd_class_data *c = cn->classes[i];
        if (c->api->enable != nullptr) {
            c->api->enable(c, true);
        }
    }
}

// GET_DESCRIPTOR of the device: the count, or negative.
long get_descriptor(usbd_context *ctx, const usb_setup_packet &s, uint8_t *buf, size_t max) {
    uint8_t type = (uint8_t)(s.wValue >> 8);
    uint8_t index = (uint8_t)s.wValue;
    usbd_speed speed = usbd_bus_speed(ctx);
    // The qualifier and the other-speed configuration only make sense for a device that can run at
    // both speeds; a full-speed-only device has to refuse them.
    bool dual = usbd_caps_speed(ctx) == USBD_SPEED_HS;
    usbd_speed other = speed == USBD_SPEED_HS ? USBD_SPEED_FS : USBD_SPEED_HS;
    switch (type) {
        case USB_DESC_DEVICE:
            return (long)usbd_desc_device(ctx, speed, buf, max);
        case USB_DESC_CONFIGURATION:
            // The index counts from 0, unlike the configuration value, which counts from 1: with
            // two configurations, indexes 0 and 1 are answered and 2 is refused.
            if (index >= ctx->speeds[speed].n_configs) {
                return -1;
            }
            return (long)usbd_desc_config(ctx, speed, index, USB_DESC_CONFIGURATION, buf, max);
        case USB_DESC_OTHER_SPEED:
            if (!dual || index >= ctx->speeds[other].n_configs) {
                return -1;
            }
            // The content is built for the speed not in use, and only the type byte differs from
            // an ordinary configuration descriptor.
            return (long)usbd_desc_config(ctx, other, index, USB_DESC_OTHER_SPEED, buf, max);
        case USB_DESC_DEVICE_QUALIFIER:
            if (!dual) {
                return -1;
            }
            return (long)usbd_desc_qualifier(ctx, speed, buf, max);
        case USB_DESC_STRING:
            return usbd_desc_string(ctx, index, s.wIndex, buf, max);
        default:
            return -1;
    }
}

// A standard request; the count of the IN data stage, 0 for none, negative
// to refuse.
long standard(usbd_context *ctx, const usb_setup_packet &s) {
    unsigned rcpt = usb_reqtype_recipient(&s);
    bool in = usb_reqtype_is_to_host(&s);
    if (rcpt == USB_REQTYPE_RECIPIENT_DEVICE) {
        switch (s.bRequest) {
            case USB_SREQ_GET_STATUS:
                if (!in || s.wValue != 0 || s.wIndex != 0) {
                    return -1;
                }
                // Bit 0 is self-powered and bit 1 remote wakeup, so a device with both answers 3.
                // The second byte is reserved and has to be written, as the buffer still holds
                // older data.
                g_buf[0] = (uint8_t)((ctx->self_powered ? 1 : 0) | (ctx->remote_wakeup ? 2 : 0));
                g_buf[1] = 0;
                return 2;
            case USB_SREQ_CLEAR_FEATURE:
            case USB_SREQ_SET_FEATURE:
                if (in) {
                    return -1;
                }
                if (s.wValue == USB_SFS_REMOTE_WAKEUP) {
                    ctx->remote_wakeup = s.bRequest == USB_SREQ_SET_FEATURE;
                    return 0;
                }
                return s.wValue == USB_SFS_TEST_MODE && s.bRequest == USB_SREQ_SET_FEATURE ? 0 : -1;
            case USB_SREQ_SET_ADDRESS:
                // USB addresses have seven bits, hence the limit of 127. A configured device
                // refuses a new address.
                if (in || s.wValue > 127 || s.wIndex != 0 || s.wLength != 0 || configured(ctx)) {
                    return -1;
                }
                ctx->address = (uint8_t)s.wValue;
                udc_set_address(ctx->address);
                return 0;
            case USB_SREQ_GET_DESCRIPTOR:
                return in ? get_descriptor(ctx, s, g_buf, sizeof g_buf) : -1;
            case USB_SREQ_GET_CONFIGURATION:
                if (!in) {
                    return -1;
                }
                g_buf[0] = ctx->configuration;
                return 1;
            case USB_SREQ_SET_CONFIGURATION: {
                uint8_t value = (uint8_t)s.wValue;
                // A configuration value is one byte, so a set high byte is refused rather than cut
                // off: 0x0101 must not select configuration 1. A device without an address may not
                // be configured.
                if (in || (s.wValue >> 8) != 0 || ctx->address == 0) {
                    return -1;
                }
                // Checked before anything changes, so an unknown value leaves the running
                // configuration as it was. Value 0 is valid and means leaving the configuration.
                if (value != 0 && usbd_config_find(ctx, usbd_bus_speed(ctx), value) == nullptr) {
                    return -1;
                }
                set_configuration(ctx, value);
                // Sent after the classes have been enabled or disabled, so the application's
                // callback finds them in their new state. The status field carries the value, 0
                // when the host left the configuration.
                usbd_msg_pub(ctx, USBD_MSG_CONFIGURATION, value, nullptr);
                return 0;
            }
            default:
                return -1;
        }
    }
    if (rcpt == USB_REQTYPE_RECIPIENT_INTERFACE) {
        uint8_t iface = (uint8_t)s.wIndex;
        // This one lookup enforces both rules for interface requests: a configuration must be
        // selected and the interface must be part of it.
        usbd_class_data *c = iface_class(ctx, iface);
        if (c == nullptr) {
            return -1;
        }
        switch (s.bRequest) {
            case USB_SREQ_GET_STATUS:
                if (!in) {
                    return -1;
                }
                g_buf[0] = g_buf[1] = 0;
                return 2;
            case USB_SREQ_GET_INTERFACE:
                if (!in) {
                    return -1;
                }
                g_buf[0] = 0;  // every interface has only its setting 0
                return 1;
            case USB_SREQ_SET_INTERFACE:
                return !in && s.wValue == 0 ? 0 : -1;
            case USB_SREQ_GET_DESCRIPTOR:
                if (!in || c->api->get_desc == nullptr) {
                    return -1;
                }
                return c->api->get_desc(c, &s, g_buf, sizeof g_buf);
            default:
                return -1;
        }
    }
    if (rcpt == USB_REQTYPE_RECIPIENT_ENDPOINT) {
        uint8_t ep = (uint8_t)s.wIndex;
        if (!ep_exists(ctx, ep)) {
            return -1;
        }
        switch (s.bRequest) {
            case USB_SREQ_GET_STATUS:
                if (!in) {
                    return -1;
                }
                g_buf[0] = udc_ep_is_halted(ep) ? 1 : 0;
                g_buf[1] = 0;
                return 2;
            case USB_SREQ_CLEAR_FEATURE:
                if (in || s.wValue != USB_SFS_ENDPOINT_HALT) {
                    return -1;
                }
                // For endpoint 0 the request is accepted but nothing is done, here and in
                // SET_FEATURE below.
                if (usb_ep_idx(ep) != 0) {
                    // The halt is lifted before the class is told, so its halt_cleared() runs with
                    // the endpoint already released.
                    udc_ep_clear_halt(ep);
                    usbd_class_data *c = usbd_class_for_ep(ctx, ep);
                    if (c != nullptr && c->api->halt_cleared != nullptr) {
                        c->api->halt_cleared(c, ep);
                    }
                }
                return 0;
            case USB_SREQ_SET_FEATURE:
                if (in || s.wValue != USB_SFS_ENDPOINT_HALT) {
                    return -1;
                }
                if (usb_ep_idx(ep) != 0) {
                    udc_ep_set_halt(ep);
                }
                return 0;
            case USB_SREQ_SYNCH_FRAME:
            default:
                return -1;
        }
    }
    return -1;
}

// A class or vendor request: to the class of the interface or endpoint.
long class_request(usbd_context *ctx, const usb_setup_packet &s, size_t len) {
    // Stays null for requests to the device or another recipient, which are therefore refused.
    usbd_class_data *c = nullptr;
    unsigned rcpt = usb_reqtype_recipient(&s);
    if (rcpt == USB_REQTYPE_RECIPIENT_INTERFACE) {
        c = iface_class(ctx, (uint8_t)s.wIndex);
    } else if (rcpt == USB_REQTYPE_RECIPIENT_ENDPOINT && ep_exists(ctx, (uint8_t)s.wIndex)) {
        c = usbd_class_for_ep(ctx, (uint8_t)s.wIndex);
    }
    if (c == nullptr || c->api->control == nullptr) {
        return -1;
    }
    // Towards the host this is the room for the reply, the smaller of wLength and the buffer: 64
    // for a wLength of 64, 1024 for 4096. From the host it is the number of bytes received, 0 when
    // there was no data stage.
    size_t max = usb_reqtype_is_to_host(&s) ? (s.wLength < CTRL_BUF ? s.wLength : CTRL_BUF) : len;
    return c->api->control(c, &s, g_buf, max);
}

long dispatch(usbd_context *ctx, const usb_setup_packet &s, size_t len) {
    if (usb_reqtype_type(&s) == USB_REQTYPE_TYPE_STANDARD) {
        return standard(ctx, s);
    }
    return class_request(ctx, s, len);
}

}  // namespace

// Handles a request at once unless it brings data from the host. In that case only the buffer is
// queued, and usbd_ch9_ctrl_out_done runs the request when the data is in.
void usbd_ch9_setup(usbd_context *ctx, const uint8_t raw[8]) {
    usb_setup_packet s = usb_setup_from_bytes(raw);
    // A new setup packet ends whatever control transfer was under way, so an OUT data stage still
    // waiting is forgotten.
    g_data_out = false;
    if (usb_reqtype_is_to_host(&s)) {
        long n = dispatch(ctx, s, 0);
        if (n < 0) {
            stall();
        } else {
            data_in(s, (size_t)n);
        }
        return;
    }
    if (s.wLength > 0) {
        // The class never sees such a request: the data would not fit in g_buf.
        if (s.wLength > CTRL_BUF) {
            stall();
            return;
        }
        // Both must be set before the transfer is queued, since its completion relies on them.
        g_setup = s;
        g_data_out = true;
        udc_ep_enqueue(0, g_buf, s.wLength, false);
        return;
    }
    if (dispatch(ctx, s, 0) < 0) {
        stall();
    } else {
        status_in();
    }
}

void usbd_ch9_ctrl_out_done(usbd_context *ctx, size_t len, int err) {
    if (!g_data_out) {
        return;
    }
    g_data_out = false;
    if (err != 0) {
        return;  // a new setup packet (or a reset) ended the transfer
    }
    // The length is tested first, so a request whose data came in short is refused without being
    // run on leftover bytes of the buffer.
    if (len != g_setup.wLength || dispatch(ctx, g_setup, len) < 0) {
        stall();
    } else {
        status_in();
    }
}

// Does nothing more when no configuration is selected, so it can be called repeatedly: from a
// reset, VBUS removal, usbd_disable and each SET_CONFIGURATION.
void usbd_ch9_deconfigure(usbd_context *ctx) {
    // Must be looked up before the value is cleared, or the classes to disable could no longer be
    // found.
    usbd_config_node *cn = current_config(ctx);
    ctx->configuration = 0;
    if (cn == nullptr) {
        return;
    }
    for (unsigned i = 0; i < cn->n_classes; i++) {
        usbd_class_data *c = cn->classes[i];
        if (c->api->enable != nullptr) {
            c->api->enable(c, false);
        }
    }
}

// Returns the device to the state before enumeration: no configuration, address 0 and no remote
// wakeup. The classes are disabled first, while the configuration is still known.
void usbd_ch9_reset(usbd_context *ctx) {
    usbd_ch9_deconfigure(ctx);
    ctx->address = 0;
    ctx->suspended = false;
    ctx->remote_wakeup = false;
    g_data_out = false;
}
