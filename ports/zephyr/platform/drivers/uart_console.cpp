// The console UART: its receive side is the bench's console input (an
// interrupt when bytes arrive), its transmit side writes straight to the
// bench's terminal (an unbounded FIFO, so transmit is always ready).
#include <zephyr/drivers/uart.h>

#include "ports/zephyr/platform/drivers/devices.h"
#include "ports/zephyr/platform/drivers/board_devices.h"
#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "sim/board.h"
#include "sim/cpu.h"

namespace {

// Connects the bench's console to the UART driver table, using one interrupt line for both
// directions. Arriving input or an enable call pends the interrupt, console_isr runs the user's
// callback, and the callback asks the ready functions which direction has work. The callback and
// enable flags live in g_console, reached through the device's data pointer. z_devices_init
// connects the interrupt.
struct console_data {
    uart_irq_callback_user_data_t cb;
    void *user_data;
    bool rx_enabled;
    bool tx_enabled;
};

// Zeroed at start, so an interrupt that comes before a callback is set does nothing.
console_data g_console;

// Receive interrupt: the driver's callback drains the bytes with
// uart_fifo_read; anything left waits for the next interrupt.
void console_isr(void *) {
    // Either enabled direction is enough to run the callback, so it may be called with no input
    // waiting and has to check readiness itself.
    if (g_console.cb != nullptr && (g_console.rx_enabled || g_console.tx_enabled)) {
        g_console.cb(&z_device_dt_chosen_zephyr_console, g_console.user_data);
    }
}

int console_irq_callback_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    console_data *d = (console_data *)dev->data;
    d->cb = cb;
    d->user_data = user_data;
    return 0;
}

void console_irq_rx_enable(const device *dev, bool on) {
    ((console_data *)dev->data)->rx_enabled = on;
    if (!on) {
        return;
    }
    // Input may have arrived while receive was off. Pending the interrupt here delivers it now
    // instead of leaving it until more bytes come.
    if (sim_board_console_available() > 0) {
        sim_irq_pend(SIM_IRQ_CONSOLE);
    }
    z_point();
}

void console_irq_tx_enable(const device *dev, bool on) {
    ((console_data *)dev->data)->tx_enabled = on;
    if (!on) {
        return;
    }
    // Transmit is always ready, so enabling it always pends an interrupt. Each enable call pends
    // it once; the flag alone does not repeat it.
    sim_irq_pend(SIM_IRQ_CONSOLE);
    z_point();
}

int console_irq_update(const device *dev) {
    (void)dev;
    return 1;
}

int console_irq_rx_ready(const device *dev) {
    return ((console_data *)dev->data)->rx_enabled && sim_board_console_available() > 0;
}

int console_irq_tx_ready(const device *dev) {
    return ((console_data *)dev->data)->tx_enabled ? 1 : 0;
}

int console_fifo_read(const device *dev, uint8_t *rx_data, int size) {
    (void)dev;
    return size <= 0 ? 0 : (int)sim_board_console_read(rx_data, (size_t)size);
}

int console_fifo_fill(const device *dev, const uint8_t *tx_data, int size) {
    (void)dev;
    // Caught before the cast to size_t, where a negative size would become a huge length.
    if (size <= 0) {
        return 0;
    }
    z_point();
    sim_board_console_write((const char *)tx_data, (size_t)size);
    // The whole buffer is always taken, so callers never see a partial fill.
    return size;
}

void console_poll_out(const device *dev, unsigned char out_char) {
    console_fifo_fill(dev, &out_char, 1);
}

int console_poll_in(const device *dev, unsigned char *p_char) {
    (void)dev;
    z_point();
    return sim_board_console_read(p_char, 1) == 1 ? 0 : -1;
}

// Entries are matched by position. The two nulls at the end are configure and config_get, which
// the console does not offer.
const uart_driver_api console_api = {
    console_irq_callback_set, console_irq_rx_enable, console_irq_tx_enable, console_irq_update,
    console_irq_rx_ready, console_irq_tx_ready, console_fifo_read, console_fifo_fill, console_poll_out,
    console_poll_in, nullptr, nullptr,
};

}  // namespace

const device z_device_dt_chosen_zephyr_console = {"console", nullptr, &console_api, &g_console, nullptr};

void z_devices_init() {
    sim_irq_connect(SIM_IRQ_CONSOLE, console_isr, nullptr);
    z_board_devices_init();
    z_udc_init();
}
