// The LPUART1 controller in interrupt mode over the simulated UART wire
// (its far end is the bench's pseudo-terminal).
#include <zephyr/drivers/uart.h>

#include <cerrno>

#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "sim/hw.h"

// Presents one simulated UART wire as an interrupt-driven and polled driver through the LPUART_API
// table. The wire calls lpuart_irq, which runs the user's callback when an enabled direction has
// work; the callback then reads or fills the FIFO. All functions work on g_lpuart1 whatever device
// they are passed. z_lpuart_init must run before the wire can interrupt.
extern const device z_device_dt_label_lpuart1;

namespace {

struct lpuart_data {
    uart_irq_callback_user_data_t cb;
    void *user_data;
    bool rx_enabled;
    bool tx_enabled;
    uart_config config;
};

lpuart_data g_lpuart1 = {nullptr, nullptr, false, false, {115200, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1,
                                                           UART_CFG_DATA_BITS_8, UART_CFG_FLOW_CTRL_NONE}};

void lpuart_irq(void *) {
    lpuart_data *d = &g_lpuart1;
    if (d->cb == nullptr) {
        return;
    }
    // A direction counts only if it is both enabled and has work, so the callback is not run for
    // bytes nobody asked for.
    bool rx = d->rx_enabled && sim_uart_rx_count(0) > 0;
    bool tx = d->tx_enabled && sim_uart_tx_ready(0);
    if (rx || tx) {
        d->cb(&z_device_dt_label_lpuart1, d->user_data);
    }
}

int cb_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    // The callback and its argument change together under the lock, so an interrupt cannot pair a
    // new function with the old argument.
    unsigned key = irq_lock();
    g_lpuart1.cb = cb;
    g_lpuart1.user_data = user_data;
    irq_unlock(key);
    return 0;
}

void rx_enable(const device *, bool on) {
    g_lpuart1.rx_enabled = on;
}

void tx_enable(const device *, bool on) {
    unsigned key = irq_lock();
    g_lpuart1.tx_enabled = on;
    // A transmitter with room interrupts as soon as it is enabled.
    if (on && sim_uart_tx_ready(0)) {
        // The callback runs here in the caller's context, before tx_enable returns and with
        // interrupts locked.
        lpuart_irq(nullptr);
    }
    irq_unlock(key);
}

int update(const device *) {
    // Readiness is read live from the wire, so there is no latched status to refresh.
    return 1;
}

int rx_ready(const device *) {
    return g_lpuart1.rx_enabled && sim_uart_rx_count(0) > 0;
}

int tx_ready(const device *) {
    return g_lpuart1.tx_enabled && sim_uart_tx_ready(0);
}

int fifo_read(const device *, uint8_t *data, int size) {
    unsigned key = irq_lock();
    // Sizes of zero or less are caught before the cast, which would turn -1 into a huge count.
    int n = size <= 0 ? 0 : (int)sim_uart_read(0, data, (size_t)size);
    irq_unlock(key);
    return n;
}

int fifo_fill(const device *, const uint8_t *data, int size) {
    unsigned key = irq_lock();
    int n = 0;
    // Filling stops at the first byte the wire refuses, so the result may be less than size and
    // the caller must keep the rest.
    while (n < size && sim_uart_put(0, data[n])) {
        n++;
    }
    irq_unlock(key);
    return n;
}

// Spins until the transmitter takes the byte, as the polling driver does.
void poll_out(const device *, unsigned char c) {
    for (;;) {
        // The lock covers a single attempt and is released before the 10 microsecond wait, so
        // interrupts can run while the transmitter is full.
        unsigned key = irq_lock();
        bool ok = sim_uart_put(0, c);
        irq_unlock(key);
        if (ok) {
            return;
        }
        k_busy_wait(10);
    }
}

int poll_in(const device *, unsigned char *c) {
    z_point();
    return fifo_read(nullptr, c, 1) == 1 ? 0 : -1;
}

int configure(const device *, const uart_config *cfg) {
    // Rates from 300 to 5000000 baud are accepted, both ends included. A refused configuration
    // leaves the stored one and the wire unchanged.
    if (cfg->baudrate < 300 || cfg->baudrate > 5000000 || cfg->data_bits != UART_CFG_DATA_BITS_8 ||
        cfg->flow_ctrl != UART_CFG_FLOW_CTRL_NONE) {
        return -ENOTSUP;
    }
    g_lpuart1.config = *cfg;
    sim_uart_set_baud(0, cfg->baudrate);
    return 0;
}

int config_get(const device *, uart_config *cfg) {
    *cfg = g_lpuart1.config;
    // The rate comes from the wire itself, so it is the one in use even if it differs from the
    // stored configuration.
    cfg->baudrate = sim_uart_baud(0);
    return 0;
}

// The entries are matched by position, so their order must follow the members of uart_driver_api.
const uart_driver_api LPUART_API = {cb_set,   rx_enable, tx_enable, update,   rx_ready,  tx_ready,
                                    fifo_read, fifo_fill, poll_out,  poll_in, configure, config_get};

}  // namespace

const device z_device_dt_label_lpuart1 = {"lpuart1", nullptr, &LPUART_API, &g_lpuart1, nullptr};

void z_lpuart_init() {
    sim_uart_set_irq(0, lpuart_irq, nullptr);
    sim_uart_set_baud(0, g_lpuart1.config.baudrate);
}
