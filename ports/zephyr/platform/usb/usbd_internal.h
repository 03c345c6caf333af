// What the device stack's parts share: class instances and their
// operations, claiming interfaces and endpoints, descriptor building, and
// the stack's own thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zephyr/usb/usbd.h>

#include "ports/zephyr/platform/usb/udc.h"

// A buffer descriptors are appended to.
struct usbd_desc_buf {
    uint8_t *data;
    size_t cap;
    size_t len;
    bool overflow;
};
void usbd_desc_put(usbd_desc_buf *b, const uint8_t *bytes, size_t n);
// An endpoint descriptor for a speed's packet size and interval.
void usbd_desc_endpoint(usbd_desc_buf *b, uint8_t ep, uint8_t type, uint16_t mps, uint8_t interval);

struct usbd_class_data;

// A class implementation.
struct usbd_class_api {
    // At usbd_init: claims its interfaces and endpoints. Negative: fails.
    int (*init)(usbd_class_data *c);
    // Appends its descriptors for a speed.
    void (*descriptors)(usbd_class_data *c, usbd_speed speed, usbd_desc_buf *out);
    // The host selected a configuration holding the class (true), or it was
    // left: reset, another configuration, the stack disabled (false).
    void (*enable)(usbd_class_data *c, bool on);
    // A class request to one of its interfaces. To the host: fill buf (up to
    // wLength bytes) and return the count; from the host: buf holds the data
    // stage (len bytes), return 0. Negative: the request is refused (STALL).
    int (*control)(usbd_class_data *c, const usb_setup_packet *setup, uint8_t *buf, size_t len);
    // A standard GET_DESCRIPTOR aimed at one of its interfaces (a HID
    // report descriptor): the count, or negative.
    int (*get_desc)(usbd_class_data *c, const usb_setup_packet *setup, uint8_t *buf, size_t max);
    // A transfer on one of its endpoints ended.
    void (*xfer_done)(usbd_class_data *c, uint8_t ep, uint8_t *buf, size_t len, int err);
    // The host cleared the halt of one of its endpoints.
    void (*halt_cleared)(usbd_class_data *c, uint8_t ep);
    // Bus suspended (true) or resumed.
    void (*suspend)(usbd_class_data *c, bool suspended);
};

// A class instance: a fixed record of the board's configuration (its
// devicetree node), registered by name.
struct usbd_class_data {
    const char *name;
    const usbd_class_api *api;
    void *priv;
    const char *label;  // interface string, null for none
    uint8_t str_idx;    // its string index once the stack started
    uint8_t first_iface;
    uint8_t n_ifaces;
    uint8_t speeds;     // bit (1 << speed): registered for that speed
    usbd_context *ctx;
};

// Every class instance of the board.
usbd_class_data *usbd_class_find(const char *name);
usbd_class_data *usbd_class_for_iface(usbd_context *ctx, uint8_t iface);
usbd_class_data *usbd_class_for_ep(usbd_context *ctx, uint8_t ep);
// The class whose interface string has that index.
usbd_class_data *usbd_class_for_string(usbd_context *ctx, uint8_t idx);

// At init: the next interface number, and an endpoint number for a
// direction (0 when none is left). The class records them.
uint8_t usbd_claim_iface(usbd_context *ctx);
uint8_t usbd_claim_ep(usbd_context *ctx, bool in, usbd_class_data *c);

// Runs fn(arg) on the stack's thread (from any context); false when the
// stack's queue had no room and the call was dropped.
bool usbd_defer(void (*fn)(void *arg), void *arg);
// Sends a message to the application's callback (on the stack's thread).
void usbd_msg_pub(usbd_context *ctx, usbd_msg_type type, int status, const device *dev);
// The current bus speed (full speed before the first reset).
usbd_speed usbd_bus_speed(usbd_context *ctx);

// The control pipe (usbd_ch9.cpp): a setup packet from the host, and the
// end of a data-stage OUT transfer.
void usbd_ch9_setup(usbd_context *ctx, const uint8_t raw[8]);
void usbd_ch9_ctrl_out_done(usbd_context *ctx, size_t len, int err);
void usbd_ch9_reset(usbd_context *ctx);
// Leaves the configuration: classes disabled, endpoints off.
void usbd_ch9_deconfigure(usbd_context *ctx);

// Descriptors (usbd_desc.cpp): device, configuration (of a speed, as
// its own type or as the other-speed one), qualifier, strings. Each returns
// the full length (what fits is written).
size_t usbd_desc_device(usbd_context *ctx, usbd_speed speed, uint8_t *buf, size_t max);
size_t usbd_desc_qualifier(usbd_context *ctx, usbd_speed speed, uint8_t *buf, size_t max);
size_t usbd_desc_config(usbd_context *ctx, usbd_speed speed, uint8_t index, uint8_t type, uint8_t *buf, size_t max);
// -1 when there is no such string.
long usbd_desc_string(usbd_context *ctx, uint8_t index, uint16_t lang, uint8_t *buf, size_t max);
// The configuration of a speed with that value, or null.
usbd_config_node *usbd_config_find(usbd_context *ctx, usbd_speed speed, uint8_t value);

// For the bench's debug probe: whether dev is a CDC ACM port, the bytes
// from the host the application has read and the bytes it has written since
// the start.
bool usbd_cdc_acm_counts(const device *dev, uint32_t *read, uint32_t *written);
