// The standard descriptors the stack answers with: device, device
// qualifier, configurations (each class adds its own part), strings.
#include <cstring>

#include <zephyr/usb/usbd.h>

#include "ports/zephyr/platform/usb/usbd_internal.h"

namespace {

// Index of the first string of that kind, or 0 when there is none, which in a descriptor means "no
// string".
uint8_t string_index(usbd_context *ctx, uint8_t utype) {
    for (usbd_desc_node *n = ctx->strings; n != nullptr; n = n->next) {
        if (n->utype == utype) {
            return n->idx;
        }
    }
    return 0;
}

usbd_speed other(usbd_speed speed) {
    return speed == USBD_SPEED_HS ? USBD_SPEED_FS : USBD_SPEED_HS;
}

// Copies what fits but returns the full length, so a result above max tells the caller that the
// copy was cut short.
size_t put(uint8_t *buf, size_t max, const uint8_t *d, size_t n) {
    memcpy(buf, d, n < max ? n : max);
    return n;
}

}  // namespace

size_t usbd_desc_device(usbd_context *ctx, usbd_speed speed, uint8_t *buf, size_t max) {
    const usbd_speed_data &sd = ctx->speeds[speed];
    const uint8_t d[18] = {
        18, USB_DESC_DEVICE, 0x00, 0x02,  // USB 2.00
        sd.code_class, sd.code_subclass, sd.code_protocol,
        64,  // endpoint 0 packet size
        (uint8_t)ctx->vid, (uint8_t)(ctx->vid >> 8), (uint8_t)ctx->pid, (uint8_t)(ctx->pid >> 8),
        (uint8_t)ctx->bcd_device, (uint8_t)(ctx->bcd_device >> 8),
        string_index(ctx, USBD_DUT_STRING_MANUFACTURER), string_index(ctx, USBD_DUT_STRING_PRODUCT),
        string_index(ctx, USBD_DUT_STRING_SERIAL_NUMBER), sd.n_configs,
    };
    return put(buf, max, d, sizeof d);
}

// What the device would be at the other speed.
size_t usbd_desc_qualifier(usbd_context *ctx, usbd_speed speed, uint8_t *buf, size_t max) {
    const usbd_speed_data &sd = ctx->speeds[other(speed)];
    const uint8_t d[10] = {10, USB_DESC_DEVICE_QUALIFIER, 0x00, 0x02, sd.code_class, sd.code_subclass,
                           sd.code_protocol, 64, sd.n_configs, 0};
    return put(buf, max, d, sizeof d);
}

// Builds the header, lets each class append its part in registration order, and fills in the total
// length last because it is unknown until then.
size_t usbd_desc_config(usbd_context *ctx, usbd_speed speed, uint8_t index, uint8_t type, uint8_t *buf, size_t max) {
    usbd_config_node *cn = ctx->speeds[speed].configs;
    for (uint8_t i = 0; cn != nullptr && i < index; i++) {
        cn = cn->next;
    }
    if (cn == nullptr) {
        return 0;
    }
    usbd_desc_buf b = {buf, max, 0, false};
    uint8_t n_ifaces = 0;
    // Counted in advance because the header holds the number of interfaces and is written before
    // the classes add theirs.
    for (unsigned i = 0; i < cn->n_classes; i++) {
        n_ifaces = (uint8_t)(n_ifaces + cn->classes[i]->n_ifaces);
    }
    // The two zeros are the place of the total length. The self-powered bit is merged in from the
    // context, so this descriptor and the GET_STATUS reply agree.
    uint8_t head[9] = {9, type, 0, 0, n_ifaces, cn->value,
                       cn->str_desc_nd != nullptr ? cn->str_desc_nd->idx : (uint8_t)0,
                       (uint8_t)(cn->attributes | (ctx->self_powered ? USB_SCD_SELF_POWERED : 0)), cn->max_power};
    usbd_desc_put(&b, head, sizeof head);
    for (unsigned i = 0; i < cn->n_classes; i++) {
        usbd_class_data *c = cn->classes[i];
        c->api->descriptors(c, speed, &b);
    }
    // Writes the total length over the placeholder, low byte first: 300 is 0x012C, stored as 0x2C,
    // 0x01. The tests keep the writes inside a buffer too small for the header.
    if (max >= 4) {
        buf[2] = (uint8_t)b.len;
        buf[3] = (uint8_t)(b.len >> 8);
    } else if (max >= 3) {
        buf[2] = (uint8_t)b.len;
    }
    return b.len;
}

// Looks through the application's strings first, then the class labels, whose indexes were given
// out after them. An unknown index or a null text is refused.
long usbd_desc_string(usbd_context *ctx, uint8_t index, uint16_t lang, uint8_t *buf, size_t max) {
    (void)lang;  // one language
    const char *text = nullptr;
    bool found = false;
    for (usbd_desc_node *n = ctx->strings; n != nullptr; n = n->next) {
        if (n->idx == index) {
            if (n->utype == USBD_DUT_STRING_LANG) {
                const uint8_t d[4] = {4, USB_DESC_STRING, 0x09, 0x04};  // English (United States)
                return (long)put(buf, max, d, sizeof d);
            }
            text = n->text;
            found = true;
        }
    }
    // Index 0 is reserved for the language list, so it is never looked up among the class labels.
    if (!found && index != 0) {
        usbd_class_data *c = usbd_class_for_string(ctx, index);
        if (c != nullptr) {
            text = c->label;
            found = true;
        }
    }
    if (!found || text == nullptr) {
        return -1;
    }
    size_t chars = strlen(text);
    // The length field is one byte and the total is two bytes plus two per character. 126
    // characters give 254, which fits; 128 would give 258. Longer texts are cut.
    if (chars > 126) {
        chars = 126;
    }
    size_t len = 2 + 2 * chars;
    uint8_t d[254];
    d[0] = (uint8_t)len;
    d[1] = USB_DESC_STRING;
    for (size_t i = 0; i < chars; i++) {
        // Strings travel as UTF-16 little-endian. Each byte of the text becomes one unit with a
        // zero high byte, so "abc" gives a descriptor of 8 bytes.
        d[2 + 2 * i] = (uint8_t)text[i];
        d[3 + 2 * i] = 0;
    }
    return (long)put(buf, max, d, len);
}
