// The CDC ACM class: a serial port over USB, seen by the application as a
// UART device in interrupt mode (cdc_acm_uart0, cdc_acm_uart1). Bytes from
// the host land in a receive ring; the endpoint takes the next packet only
// when the ring has room for one, so a reader that falls behind holds the
// host back instead of losing bytes. Bytes to the host collect in a
// transmit ring and go out as bulk transfers: at once from fifo_fill, a
// millisecond later from poll_out (so single bytes travel together). While
// no host has configured the port the ring keeps what fits and drops the
// rest; once one has, a full ring makes poll_out wait for it.
#include <cerrno>
#include <cstring>

#include <zephyr/drivers/uart.h>
#include <zephyr/kernel.h>
#include <zephyr/usb/usbd.h>

#include "ports/zephyr/platform/usb/usbd_internal.h"

namespace {

constexpr uint32_t RX_SIZE = 1024;
constexpr uint32_t TX_SIZE = 2048;
constexpr uint32_t TX_CHUNK = 512;

#define CDC_SET_LINE_CODING 0x20u
#define CDC_GET_LINE_CODING 0x21u
#define CDC_SET_CONTROL_LINE_STATE 0x22u
#define CDC_SEND_BREAK 0x23u

struct cdc_acm_data {
    const device *dev;
    usbd_class_data *c;
    uint8_t ep_notify, ep_in, ep_out;
    volatile bool enabled;
    uint16_t mps;
    uint8_t line_coding[7];
    uint16_t line_state;
    uint8_t rx[RX_SIZE];
    volatile uint32_t rx_head, rx_tail;
    uint8_t rx_pkt[512];
    bool rx_armed;
    uint8_t tx[TX_SIZE];
    volatile uint32_t tx_head, tx_tail;
    uint8_t tx_pkt[TX_CHUNK];
    bool tx_busy;
    volatile bool flush_queued;
    bool timer_running;
    k_timer flush_timer;
    uart_irq_callback_user_data_t cb;
    void *cb_data;
    volatile bool rx_irq, tx_irq;
    volatile bool irq_queued;
    volatile bool arm_queued;
};

cdc_acm_data g_acm[2] = {{&z_device_dt_label_cdc_acm_uart0}, {&z_device_dt_label_cdc_acm_uart1}};

cdc_acm_data *data_of(usbd_class_data *c) {
    return static_cast<cdc_acm_data *>(c->priv);
}

cdc_acm_data *data_of(const device *dev) {
    return static_cast<cdc_acm_data *>(dev->data);
}

// ---- On the stack's thread ----------------------------------------------------

void arm_rx(cdc_acm_data *d) {
    unsigned key = irq_lock();
    d->arm_queued = false;
    bool go = d->enabled && !d->rx_armed && RX_SIZE - (d->rx_head - d->rx_tail) >= d->mps;
    if (go) {
        d->rx_armed = true;
    }
    irq_unlock(key);
    if (go && udc_ep_enqueue(d->ep_out, d->rx_pkt, d->mps, false) != 0) {
        d->rx_armed = false;
    }
}

// Calls the application's interrupt callback while it wants to hear.
void run_irq(void *arg) {
    cdc_acm_data *d = static_cast<cdc_acm_data *>(arg);
    d->irq_queued = false;
    if (d->cb == nullptr) {
        return;
    }
    bool rx = d->rx_irq && d->rx_head != d->rx_tail;
    bool tx = d->tx_irq && TX_SIZE - (d->tx_head - d->tx_tail) > 0;
    if (rx || tx) {
        d->cb(d->dev, d->cb_data);
    }
    arm_rx(d);
}

// Each deferred call below is queued at most once at a time, and its flag
// is cleared again if the stack's queue had no room, so that the next
// request queues it (a flag left set would stop the port for good).
void queue_irq(cdc_acm_data *d) {
    unsigned key = irq_lock();
    bool queue = !d->irq_queued;
    d->irq_queued = true;
    irq_unlock(key);
    if (queue && !usbd_defer(run_irq, d)) {
        d->irq_queued = false;
    }
}

// Starts the next IN transfer from the transmit ring.
void flush(void *arg) {
    cdc_acm_data *d = static_cast<cdc_acm_data *>(arg);
    d->flush_queued = false;
    if (!d->enabled || d->tx_busy) {
        return;
    }
    unsigned key = irq_lock();
    uint32_t n = d->tx_head - d->tx_tail;
    if (n > TX_CHUNK) {
        n = TX_CHUNK;
    }
    for (uint32_t i = 0; i < n; i++) {
        d->tx_pkt[i] = d->tx[(d->tx_tail + i) % TX_SIZE];
    }
    irq_unlock(key);
    if (n == 0) {
        return;
    }
    d->tx_busy = true;
    if (udc_ep_enqueue(d->ep_in, d->tx_pkt, n, false) != 0) {
        d->tx_busy = false;
    }
}

void queue_flush(cdc_acm_data *d) {
    unsigned key = irq_lock();
    bool queue = !d->flush_queued;
    d->flush_queued = true;
    irq_unlock(key);
    if (queue && !usbd_defer(flush, d)) {
        d->flush_queued = false;
    }
}

void flush_timer_expired(k_timer *t) {
    cdc_acm_data *d = static_cast<cdc_acm_data *>(k_timer_user_data_get(t));
    d->timer_running = false;
    queue_flush(d);
}

int acm_init(usbd_class_data *c) {
    cdc_acm_data *d = data_of(c);
    d->c = c;
    uint8_t comm = usbd_claim_iface(c->ctx);
    usbd_claim_iface(c->ctx);
    (void)comm;
    d->ep_notify = usbd_claim_ep(c->ctx, true, c);
    d->ep_in = usbd_claim_ep(c->ctx, true, c);
    d->ep_out = usbd_claim_ep(c->ctx, false, c);
    if (d->ep_notify == 0 || d->ep_in == 0 || d->ep_out == 0) {
        return -ENOMEM;
    }
    // 115200 baud, 1 stop bit, no parity, 8 data bits until the host says.
    const uint8_t coding[7] = {0x00, 0xC2, 0x01, 0x00, 0, 0, 8};
    memcpy(d->line_coding, coding, sizeof coding);
    k_timer_init(&d->flush_timer, flush_timer_expired, nullptr);
    k_timer_user_data_set(&d->flush_timer, d);
    return 0;
}

void acm_descriptors(usbd_class_data *c, usbd_speed speed, usbd_desc_buf *out) {
    cdc_acm_data *d = data_of(c);
    uint8_t comm = c->first_iface, data = (uint8_t)(c->first_iface + 1);
    uint16_t bulk = speed == USBD_SPEED_HS ? 512 : 64;
    const uint8_t head[] = {
        // Interface association: the two interfaces are one function.
        8, USB_DESC_INTERFACE_ASSOC, comm, 2, USB_BCC_CDC_CONTROL, 0x02, 0x00, 0,
        // Communication interface (abstract control model).
        9, USB_DESC_INTERFACE, comm, 0, 1, USB_BCC_CDC_CONTROL, 0x02, 0x00, c->label != nullptr ? c->str_idx : (uint8_t)0,
        5, USB_DESC_CS_INTERFACE, 0x00, 0x10, 0x01,  // header, CDC 1.10
        5, USB_DESC_CS_INTERFACE, 0x01, 0x00, data,  // call management
        4, USB_DESC_CS_INTERFACE, 0x02, 0x02,        // ACM: line coding and serial state
        5, USB_DESC_CS_INTERFACE, 0x06, comm, data,  // union
    };
    usbd_desc_put(out, head, sizeof head);
    usbd_desc_endpoint(out, d->ep_notify, USB_EP_TYPE_INTERRUPT, 16, speed == USBD_SPEED_HS ? 8 : 10);
    const uint8_t data_iface[] = {9, USB_DESC_INTERFACE, data, 0, 2, USB_BCC_CDC_DATA, 0, 0, 0};
    usbd_desc_put(out, data_iface, sizeof data_iface);
    usbd_desc_endpoint(out, d->ep_in, USB_EP_TYPE_BULK, bulk, 0);
    usbd_desc_endpoint(out, d->ep_out, USB_EP_TYPE_BULK, bulk, 0);
}

void acm_enable(usbd_class_data *c, bool on) {
    cdc_acm_data *d = data_of(c);
    if (on) {
        d->mps = usbd_bus_speed(c->ctx) == USBD_SPEED_HS ? 512 : 64;
        udc_ep_enable(d->ep_notify, USB_EP_TYPE_INTERRUPT, 16);
        udc_ep_enable(d->ep_in, USB_EP_TYPE_BULK, d->mps);
        udc_ep_enable(d->ep_out, USB_EP_TYPE_BULK, d->mps);
        d->enabled = true;
        d->tx_busy = false;
        d->rx_armed = false;
        arm_rx(d);
        queue_flush(d);  // what was written before the host came
        return;
    }
    d->enabled = false;
    udc_ep_disable(d->ep_notify);
    udc_ep_disable(d->ep_in);
    udc_ep_disable(d->ep_out);
    d->tx_busy = false;
    d->rx_armed = false;
    d->line_state = 0;
}

int acm_control(usbd_class_data *c, const usb_setup_packet *s, uint8_t *buf, size_t len) {
    cdc_acm_data *d = data_of(c);
    if (usb_reqtype_type(s) != USB_REQTYPE_TYPE_CLASS || (uint8_t)s->wIndex != c->first_iface) {
        return -1;
    }
    switch (s->bRequest) {
        case CDC_SET_LINE_CODING:
            if (usb_reqtype_is_to_host(s) || len != sizeof d->line_coding) {
                return -1;
            }
            memcpy(d->line_coding, buf, sizeof d->line_coding);
            usbd_msg_pub(c->ctx, USBD_MSG_CDC_ACM_LINE_CODING, 0, d->dev);
            return 0;
        case CDC_GET_LINE_CODING:
            if (!usb_reqtype_is_to_host(s)) {
                return -1;
            }
            memcpy(buf, d->line_coding, len < sizeof d->line_coding ? len : sizeof d->line_coding);
            return (int)sizeof d->line_coding;
        case CDC_SET_CONTROL_LINE_STATE:
            if (usb_reqtype_is_to_host(s)) {
                return -1;
            }
            d->line_state = s->wValue;
            usbd_msg_pub(c->ctx, USBD_MSG_CDC_ACM_CONTROL_LINE_STATE, 0, d->dev);
            return 0;
        case CDC_SEND_BREAK:
            return usb_reqtype_is_to_host(s) ? -1 : 0;
        default:
            return -1;
    }
}

void acm_xfer_done(usbd_class_data *c, uint8_t ep, uint8_t *buf, size_t len, int err) {
    cdc_acm_data *d = data_of(c);
    if (ep == d->ep_out) {
        d->rx_armed = false;
        if (err == 0 || err == -EOVERFLOW) {
            unsigned key = irq_lock();
            for (size_t i = 0; i < len; i++) {
                d->rx[d->rx_head % RX_SIZE] = buf[i];
                d->rx_head = d->rx_head + 1;
            }
            irq_unlock(key);
            if (len > 0) {
                run_irq(d);
            }
        }
        arm_rx(d);
        return;
    }
    if (ep == d->ep_in) {
        d->tx_busy = false;
        if (err == 0) {
            unsigned key = irq_lock();
            d->tx_tail = d->tx_tail + (uint32_t)len;
            irq_unlock(key);
            if (d->tx_head != d->tx_tail) {
                flush(d);
            }
            if (d->tx_irq) {
                queue_irq(d);
            }
        }
    }
}

const usbd_class_api acm_api = {
    acm_init, acm_descriptors, acm_enable, acm_control, nullptr, acm_xfer_done, nullptr, nullptr,
};

// ---- The UART device ----------------------------------------------------------

int acm_poll_in(const device *dev, unsigned char *c) {
    return uart_fifo_read(dev, c, 1) == 1 ? 0 : -1;
}

void start_flush_soon(cdc_acm_data *d) {
    unsigned key = irq_lock();
    bool start = !d->timer_running;
    d->timer_running = true;
    irq_unlock(key);
    if (start) {
        k_timer_start(&d->flush_timer, K_MSEC(1), K_NO_WAIT);
    }
}

void acm_poll_out(const device *dev, unsigned char out_char) {
    cdc_acm_data *d = data_of(dev);
    for (;;) {
        unsigned key = irq_lock();
        if (d->tx_head - d->tx_tail < TX_SIZE) {
            d->tx[d->tx_head % TX_SIZE] = out_char;
            d->tx_head = d->tx_head + 1;
            uint32_t level = d->tx_head - d->tx_tail;
            irq_unlock(key);
            if (level >= TX_CHUNK) {
                queue_flush(d);
            } else {
                start_flush_soon(d);
            }
            return;
        }
        irq_unlock(key);
        if (!d->enabled || k_is_in_isr()) {
            return;  // nobody to wait for: the byte is dropped
        }
        queue_flush(d);
        k_msleep(1);
    }
}

int acm_fifo_fill(const device *dev, const uint8_t *tx_data, int size) {
    cdc_acm_data *d = data_of(dev);
    int n = 0;
    unsigned key = irq_lock();
    while (n < size && d->tx_head - d->tx_tail < TX_SIZE) {
        d->tx[d->tx_head % TX_SIZE] = tx_data[n++];
        d->tx_head = d->tx_head + 1;
    }
    irq_unlock(key);
    if (n > 0) {
        queue_flush(d);
    }
    return n;
}

int acm_fifo_read(const device *dev, uint8_t *rx_data, int size) {
    cdc_acm_data *d = data_of(dev);
    int n = 0;
    unsigned key = irq_lock();
    while (n < size && d->rx_head != d->rx_tail) {
        rx_data[n++] = d->rx[d->rx_tail % RX_SIZE];
        d->rx_tail = d->rx_tail + 1;
    }
    // Room again for the host's next packet: one deferred call at a time
    // (a reader taking the bytes one by one must not fill the stack's
    // queue with them and crowd out the controller's events).
    bool queue = n > 0 && !d->rx_armed && d->enabled && !d->arm_queued;
    if (queue) {
        d->arm_queued = true;
    }
    irq_unlock(key);
    if (queue && !usbd_defer([](void *arg) { arm_rx(static_cast<cdc_acm_data *>(arg)); }, d)) {
        d->arm_queued = false;
    }
    return n;
}

void acm_irq_tx_enable(const device *dev, bool on) {
    data_of(dev)->tx_irq = on;
    if (on) {
        queue_irq(data_of(dev));
    }
}

int acm_irq_tx_ready(const device *dev) {
    cdc_acm_data *d = data_of(dev);
    return d->tx_irq && d->tx_head - d->tx_tail < TX_SIZE ? 1 : 0;
}

void acm_irq_rx_enable(const device *dev, bool on) {
    cdc_acm_data *d = data_of(dev);
    d->rx_irq = on;
    if (on && d->rx_head != d->rx_tail) {
        queue_irq(d);
    }
}

int acm_irq_rx_ready(const device *dev) {
    cdc_acm_data *d = data_of(dev);
    return d->rx_irq && d->rx_head != d->rx_tail ? 1 : 0;
}

int acm_irq_update(const device *dev) {
    (void)dev;
    return 1;
}

int acm_irq_callback_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    cdc_acm_data *d = data_of(dev);
    unsigned key = irq_lock();
    d->cb = cb;
    d->cb_data = user_data;
    irq_unlock(key);
    return 0;
}

const uart_driver_api acm_uart_api = {
    acm_irq_callback_set, acm_irq_rx_enable, acm_irq_tx_enable, acm_irq_update, acm_irq_rx_ready,
    acm_irq_tx_ready, acm_fifo_read, acm_fifo_fill, acm_poll_out, acm_poll_in, nullptr, nullptr,
};

}  // namespace

const device z_device_dt_label_cdc_acm_uart0 = {"cdc_acm_uart0", nullptr, &acm_uart_api, &g_acm[0], nullptr};
const device z_device_dt_label_cdc_acm_uart1 = {"cdc_acm_uart1", nullptr, &acm_uart_api, &g_acm[1], nullptr};

// The board's two ports and their interface strings.
usbd_class_data z_usbd_class_cdc_acm_0 = {"cdc_acm_0", &acm_api, &g_acm[0], "Velorin Console", 0, 0, 0, 0, nullptr};
usbd_class_data z_usbd_class_cdc_acm_1 = {"cdc_acm_1", &acm_api, &g_acm[1], "Velorin Data", 0, 0, 0, 0, nullptr};

bool usbd_cdc_acm_counts(const device *dev, uint32_t *read, uint32_t *written) {
    if (dev != &z_device_dt_label_cdc_acm_uart0 && dev != &z_device_dt_label_cdc_acm_uart1) {
        return false;
    }
    *read = data_of(dev)->rx_tail;
    *written = data_of(dev)->tx_head;
    return true;
}
