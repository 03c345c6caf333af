// The device stack's core: the context calls of the application (strings,
// configurations, class registration, start and stop), the board's class
// instances, and the stack's thread, which takes every controller event in
// turn and hands it to the control pipe, the classes or the application.
#include <cerrno>
#include <cstring>

#include <zephyr/kernel.h>
#include <zephyr/usb/usbd.h>

#include "ports/zephyr/platform/usb/usbd_internal.h"

// The board's class instances (its devicetree: two CDC ACM serial ports,
// one mass-storage function, one HID function).
extern usbd_class_data z_usbd_class_cdc_acm_0;
extern usbd_class_data z_usbd_class_cdc_acm_1;
extern usbd_class_data z_usbd_class_msc_0;
extern usbd_class_data z_usbd_class_hid_0;

namespace {

// The order here sets the order of the suspend and resume calls, but not the interface numbers,
// which follow the configurations' own class lists in usbd_init.
usbd_class_data *const g_classes[] = {
    &z_usbd_class_cdc_acm_0,
    &z_usbd_class_cdc_acm_1,
    &z_usbd_class_msc_0,
    &z_usbd_class_hid_0,
};

// Controller events and deferred calls share these slots. When all 64 are taken, a further one is
// dropped with a message on the console.
constexpr int EVENTS = 64;
k_msgq g_events;
char g_event_buf[EVENTS * sizeof(udc_event)];
K_THREAD_STACK_DEFINE(g_stack, 4096);
k_thread g_thread;
// Set once by usbd_init; while it is set, another context is refused with -EBUSY.
usbd_context *g_ctx;  // the context that runs (one controller, one device)

#define USBD_THREAD_PRIORITY 7

// Guards the speeds[] array of the context, which is indexed by these values.
bool speed_ok(usbd_speed speed) {
    return speed == USBD_SPEED_FS || speed == USBD_SPEED_HS;
}

// Any context: into the stack's queue; false when it was full.
bool queue_event(const udc_event *ev) {
    // Must not wait, because callers may be in an interrupt. The event is copied into the queue,
    // so the caller's own can be on its stack.
    if (k_msgq_put(&g_events, ev, K_NO_WAIT) != 0) {
        printk("usbd: event queue full, event %u lost\n", ev->type);
        return false;
    }
    return true;
}

// The controller's events, from interrupt context.
void event_sink(const udc_event *ev) {
    queue_event(ev);
}

// Visits the classes registered with this context at any speed, whether or not the selected
// configuration contains them.
void each_class(usbd_context *ctx, void (*fn)(usbd_class_data *c, void *arg), void *arg) {
    for (usbd_class_data *c : g_classes) {
        if (c->ctx == ctx && c->speeds != 0) {
            fn(c, arg);
        }
    }
}

// Runs on the stack's thread, one event at a time. The stack's own state is brought up to date
// before the application gets the matching message.
void handle(usbd_context *ctx, const udc_event &ev) {
    switch (ev.type) {
        case UDC_EVT_VBUS_READY:
            usbd_msg_pub(ctx, USBD_MSG_VBUS_READY, 0, nullptr);
            break;
        case UDC_EVT_VBUS_REMOVED:
            // Without VBUS the host is gone, so the classes are stopped as if it had left the
            // configuration.
            usbd_ch9_deconfigure(ctx);
            usbd_msg_pub(ctx, USBD_MSG_VBUS_REMOVED, 0, nullptr);
            break;
        case UDC_EVT_RESET:
            usbd_ch9_reset(ctx);
            usbd_msg_pub(ctx, USBD_MSG_RESET, 0, nullptr);
            break;
        case UDC_EVT_SUSPEND:
        case UDC_EVT_RESUME: {
            bool s = ev.type == UDC_EVT_SUSPEND;
            ctx->suspended = s;
            // The lambda captures nothing, so it can convert to the plain function pointer that
            // each_class takes; the flag travels through arg instead. Pointing at the local is
            // fine because the calls finish before this block ends.
            each_class(ctx, [](usbd_class_data *c, void *arg) {
                if (c->api->suspend != nullptr) {
                    c->api->suspend(c, *(bool *)arg);
                }
            }, &s);
            usbd_msg_pub(ctx, s ? USBD_MSG_SUSPEND : USBD_MSG_RESUME, 0, nullptr);
            break;
        }
        case UDC_EVT_SETUP:
            usbd_ch9_setup(ctx, ev.setup);
            break;
        case UDC_EVT_XFER_DONE:
            // Endpoint 0 OUT is the data stage of a control request. Completions of endpoint 0 IN
            // need no action, and those of other endpoints go to the class that claimed the
            // endpoint.
            if (ev.ep == 0) {
                usbd_ch9_ctrl_out_done(ctx, ev.len, ev.err);
            } else if (ev.ep != USB_EP_DIR_IN) {
                usbd_class_data *c = usbd_class_for_ep(ctx, ev.ep);
                if (c != nullptr && c->api->xfer_done != nullptr) {
                    c->api->xfer_done(c, ev.ep, ev.buf, ev.len, ev.err);
                }
            }
            break;
        case UDC_EVT_CALL:
            // A call queued by usbd_defer. It holds up later events until it returns.
            ev.fn(ev.arg);
            break;
        default:
            break;
    }
}

void thread_main(void *p1, void *, void *) {
    usbd_context *ctx = static_cast<usbd_context *>(p1);
    for (;;) {
        udc_event ev;
        if (k_msgq_get(&g_events, &ev, K_FOREVER) == 0) {
            handle(ctx, ev);
        }
    }
}

}  // namespace

usbd_class_data *usbd_class_find(const char *name) {
    for (usbd_class_data *c : g_classes) {
        if (strcmp(c->name, name) == 0) {
            return c;
        }
    }
    return nullptr;
}

// Interfaces of a class are consecutive: with first_iface 2 and n_ifaces 2 it owns 2 and 3. Before
// usbd_init has counted them, n_ifaces is 0 and nothing matches.
usbd_class_data *usbd_class_for_iface(usbd_context *ctx, uint8_t iface) {
    for (usbd_class_data *c : g_classes) {
        if (c->ctx == ctx && c->speeds != 0 && iface >= c->first_iface && iface < c->first_iface + c->n_ifaces) {
            return c;
        }
    }
    return nullptr;
}

// The label is tested as well as the index, because str_idx is only assigned to classes that have
// one.
usbd_class_data *usbd_class_for_string(usbd_context *ctx, uint8_t idx) {
    for (usbd_class_data *c : g_classes) {
        if (c->ctx == ctx && c->speeds != 0 && c->label != nullptr && c->str_idx == idx) {
            return c;
        }
    }
    return nullptr;
}

// Endpoint owners are recorded when claimed.
namespace {
// Indexed by direction (1 for IN) and endpoint number, so the IN and OUT endpoints of one number
// can belong to different classes.
usbd_class_data *g_ep_owner[2][16];
}

usbd_class_data *usbd_class_for_ep(usbd_context *ctx, uint8_t ep) {
    usbd_class_data *c = g_ep_owner[usb_ep_is_in(ep) ? 1 : 0][usb_ep_idx(ep)];
    // An endpoint claimed under another context counts as having no owner.
    return c != nullptr && c->ctx == ctx ? c : nullptr;
}

// Returns the number before the increment, so the first interface is 0. usbd_init measures how far
// this counter moved to learn how many interfaces a class took.
uint8_t usbd_claim_iface(usbd_context *ctx) {
    return ctx->n_ifaces++;
}

uint8_t usbd_claim_ep(usbd_context *ctx, bool in, usbd_class_data *c) {
    uint16_t *used = in ? &ctx->ep_in_used : &ctx->ep_out_used;
    // Starts at 1 because endpoint 0 is the control pipe, and gives out numbers up to 7. Bit n of
    // the mask marks endpoint n as taken; the first free IN endpoint is returned as 0x81, the
    // first OUT one as 0x01.
    for (unsigned n = 1; n < 8; n++) {
        if (!(*used & (1u << n))) {
            *used |= (uint16_t)(1u << n);
            g_ep_owner[in ? 1 : 0][n] = c;
            return (uint8_t)(n | (in ? USB_EP_DIR_IN : 0));
        }
    }
    return 0;
}

// Only the pointer is queued, so what arg points to must stay valid until fn has run.
bool usbd_defer(void (*fn)(void *arg), void *arg) {
    udc_event ev = {};
    ev.type = UDC_EVT_CALL;
    ev.fn = fn;
    ev.arg = arg;
    return queue_event(&ev);
}

// A message carries either a device or a status: when dev is given, the status argument is not
// passed on.
void usbd_msg_pub(usbd_context *ctx, usbd_msg_type type, int status, const device *dev) {
    if (ctx->msg_cb == nullptr) {
        return;
    }
    usbd_msg msg = {};
    msg.type = type;
    if (dev != nullptr) {
        msg.dev = dev;
    } else {
        msg.status = status;
    }
    ctx->msg_cb(ctx, &msg);
}

// Asks the controller each time, so the answer can change after a bus reset. Every result other
// than 2 counts as full speed.
usbd_speed usbd_bus_speed(usbd_context *ctx) {
    (void)ctx;
    return udc_speed() == 2 ? USBD_SPEED_HS : USBD_SPEED_FS;
}

// Value 0 finds nothing, since usbd_add_configuration numbers from 1.
usbd_config_node *usbd_config_find(usbd_context *ctx, usbd_speed speed, uint8_t value) {
    if (!speed_ok(speed)) {
        return nullptr;
    }
    for (usbd_config_node *c = ctx->speeds[speed].configs; c != nullptr; c = c->next) {
        if (c->value == value) {
            return c;
        }
    }
    return nullptr;
}

// ---- The application's calls ------------------------------------------------

int usbd_add_descriptor(usbd_context *uds_ctx, usbd_desc_node *dn) {
    if (uds_ctx->initialized) {
        return -EALREADY;
    }
    if (dn == nullptr || dn->added) {
        return -EALREADY;
    }
    // The language list is string 0 and comes first.
    bool lang = dn->utype == USBD_DUT_STRING_LANG;
    // Both sides must agree: the first string has to be the language list, and no later one may
    // be. A product string added first fails, and so does a second language list.
    if (lang != (uds_ctx->n_strings == 0)) {
        return -EINVAL;
    }
    // The index is the position in the list: 0 for the language list, then 1, 2 and so on. Class
    // labels get the numbers after these in usbd_init.
    dn->idx = uds_ctx->n_strings++;
    dn->added = true;
    dn->next = nullptr;
    usbd_desc_node **pp = &uds_ctx->strings;
    while (*pp != nullptr) {
        pp = &(*pp)->next;
    }
    *pp = dn;
    return 0;
}

usbd_speed usbd_caps_speed(usbd_context *uds_ctx) {
    (void)uds_ctx;
    // The same for every context, so the descriptors for the other speed are offered.
    return USBD_SPEED_HS;
}

int usbd_add_configuration(usbd_context *uds_ctx, usbd_speed speed, usbd_config_node *cd) {
    if (uds_ctx->initialized) {
        return -EBUSY;
    }
    if (!speed_ok(speed) || cd == nullptr) {
        return -EINVAL;
    }
    if (cd->added) {
        return -EALREADY;
    }
    usbd_speed_data *sd = &uds_ctx->speeds[speed];
    // A string node may be shared by the full-speed and high-speed configurations; it is added
    // with the first and reused by the second. Done before the configuration is numbered, so a
    // failure here leaves the list unchanged.
    if (cd->str_desc_nd != nullptr && !cd->str_desc_nd->added) {
        int err = usbd_add_descriptor(uds_ctx, cd->str_desc_nd);
        if (err != 0) {
            return err;
        }
    }
    // Values count from 1 separately for each speed, because 0 means "not configured" in USB. The
    // first configuration at full speed and the first at high speed are both 1.
    cd->value = ++sd->n_configs;
    cd->added = true;
    cd->next = nullptr;
    usbd_config_node **pp = &sd->configs;
    while (*pp != nullptr) {
        pp = &(*pp)->next;
    }
    *pp = cd;
    return 0;
}

// The configuration must have been added already, as cfg is the value it was given. A class can be
// in several configurations and at both speeds, but only in one context.
int usbd_register_class(usbd_context *uds_ctx, const char *name, usbd_speed speed, uint8_t cfg) {
    if (uds_ctx->initialized) {
        return -EBUSY;
    }
    usbd_class_data *c = usbd_class_find(name);
    if (c == nullptr) {
        return -ENODEV;
    }
    usbd_config_node *cn = usbd_config_find(uds_ctx, speed, cfg);
    if (cn == nullptr) {
        return -EINVAL;
    }
    for (unsigned i = 0; i < cn->n_classes; i++) {
        if (cn->classes[i] == c) {
            return -EALREADY;
        }
    }
    if (cn->n_classes >= USBD_MAX_CLASSES || (c->ctx != nullptr && c->ctx != uds_ctx)) {
        return -ENOMEM;
    }
    cn->classes[cn->n_classes++] = c;
    c->ctx = uds_ctx;
    // Bits add up over several calls. Being non-zero is what makes the lookups above consider the
    // class at all.
    c->speeds |= (uint8_t)(1u << speed);
    return 0;
}

int usbd_device_set_code_triple(usbd_context *uds_ctx, usbd_speed speed, uint8_t base_class, uint8_t subclass,
                                uint8_t protocol) {
    if (uds_ctx->initialized) {
        return -EBUSY;
    }
    if (!speed_ok(speed)) {
        return -EINVAL;
    }
    usbd_speed_data *sd = &uds_ctx->speeds[speed];
    sd->code_class = base_class;
    sd->code_subclass = subclass;
    sd->code_protocol = protocol;
    return 0;
}

// Allowed at any time, even while running: the flag is read afresh for each status reply and
// configuration descriptor.
int usbd_self_powered(usbd_context *uds_ctx, bool status) {
    uds_ctx->self_powered = status;
    return 0;
}

int usbd_msg_register_cb(usbd_context *uds_ctx, usbd_msg_cb_t cb) {
    if (uds_ctx->initialized) {
        return -EBUSY;
    }
    uds_ctx->msg_cb = cb;
    return 0;
}

// Gives out interface, endpoint and string numbers, then starts the thread and the controller.
// Strings, configurations and classes must be in place before, since adding them is refused
// afterwards.
int usbd_init(usbd_context *uds_ctx) {
    if (uds_ctx->initialized) {
        return -EALREADY;
    }
    if (g_ctx != nullptr) {
        return -EBUSY;  // one device per controller
    }
    // Classes claim their interfaces and endpoints in the order of the
    // configurations (high speed first), the same numbers at both speeds.
    static const usbd_speed order[] = {USBD_SPEED_HS, USBD_SPEED_FS};
    for (usbd_speed speed : order) {
        for (usbd_config_node *cn = uds_ctx->speeds[speed].configs; cn != nullptr; cn = cn->next) {
            for (unsigned i = 0; i < cn->n_classes; i++) {
                usbd_class_data *c = cn->classes[i];
                // A class found through a second configuration or speed keeps its first numbers;
                // calling init() again would claim a second set.
                if (c->n_ifaces != 0) {
                    continue;  // already claimed through another configuration
                }
                // Noted before init() so that the difference afterwards is the class's share: if
                // the counter goes from 2 to 4, the class has first_iface 2 and n_ifaces 2.
                c->first_iface = uds_ctx->n_ifaces;
                int err = c->api->init(c);
                if (err != 0) {
                    printk("usbd: class %s failed to start (%d)\n", c->name, err);
                    return err;
                }
                c->n_ifaces = (uint8_t)(uds_ctx->n_ifaces - c->first_iface);
                if (c->label != nullptr) {
                    // Continues after the application's strings: with a language list and three
                    // strings, the first labelled class gets index 4.
                    c->str_idx = uds_ctx->n_strings++;
                }
            }
        }
    }
    // The queue has to exist before the thread waits on it, and both before udc_init, which hands
    // the controller the function that fills the queue.
    k_msgq_init(&g_events, g_event_buf, sizeof(udc_event), EVENTS);
    g_ctx = uds_ctx;
    k_thread_create(&g_thread, g_stack, K_THREAD_STACK_SIZEOF(g_stack), thread_main, uds_ctx, nullptr, nullptr,
                    USBD_THREAD_PRIORITY, 0, K_NO_WAIT);
    k_thread_name_set(&g_thread, "usbd");
    uds_ctx->initialized = true;
    return udc_init(event_sink);
}

bool usbd_can_detect_vbus(usbd_context *uds_ctx) {
    (void)uds_ctx;
    return udc_can_detect_vbus();
}

int usbd_enable(usbd_context *uds_ctx) {
    if (!uds_ctx->initialized) {
        return -EPERM;
    }
    if (uds_ctx->enabled) {
        return -EALREADY;
    }
    uds_ctx->enabled = true;
    return udc_enable();
}

int usbd_disable(usbd_context *uds_ctx) {
    if (!uds_ctx->initialized) {
        return -EPERM;
    }
    if (!uds_ctx->enabled) {
        return -EALREADY;
    }
    uds_ctx->enabled = false;
    // The classes are told to stop before the controller is switched off.
    usbd_ch9_deconfigure(uds_ctx);
    return udc_disable();
}

bool usbd_is_suspended(usbd_context *uds_ctx) {
    return uds_ctx->suspended;
}

// ---- Descriptor buffers ------------------------------------------------------

// Counts every byte; writes what fits.
void usbd_desc_put(usbd_desc_buf *b, const uint8_t *bytes, size_t n) {
    // Room is worked out from len, which may already be past the end. With a cap of 10 and a len
    // of 8, adding 7 bytes writes 2, sets overflow and makes len 15; a later call writes nothing
    // but still counts.
    size_t room = b->len < b->cap ? b->cap - b->len : 0;
    if (n > room) {
        b->overflow = true;
    }
    memcpy(b->data + (b->len < b->cap ? b->len : b->cap), bytes, n < room ? n : room);
    b->len += n;
}

void usbd_desc_endpoint(usbd_desc_buf *b, uint8_t ep, uint8_t type, uint16_t mps, uint8_t interval) {
    // Multi-byte fields in USB descriptors are little-endian: a packet size of 512 becomes 0x00,
    // 0x02.
    const uint8_t d[7] = {7, USB_DESC_ENDPOINT, ep, type, (uint8_t)mps, (uint8_t)(mps >> 8), interval};
    usbd_desc_put(b, d, sizeof d);
}
