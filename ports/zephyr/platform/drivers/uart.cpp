// The UART calls, dispatched to the device's driver.
#include <zephyr/drivers/uart.h>

#include <cerrno>

namespace {
// Forwards each UART call through the function table in the device's api field, so that different
// UART drivers share one set of calls. A driver may leave an entry null, and the wrapper then
// supplies a fallback: -ENOSYS, a harmless constant or no action. The table pointer itself is not
// checked, so the device must be one that has a table.
const uart_driver_api *api(const device *dev) {
    return (const uart_driver_api *)dev->api;
}
}  // namespace

int uart_irq_callback_user_data_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    return api(dev)->irq_callback_set ? api(dev)->irq_callback_set(dev, cb, user_data) : -ENOSYS;
}

void uart_irq_rx_enable(const device *dev) {
    if (api(dev)->irq_rx_enable) {
        api(dev)->irq_rx_enable(dev, true);
    }
}

void uart_irq_rx_disable(const device *dev) {
    // Enabling and disabling share one driver entry, told apart by the flag, so a driver supplies
    // both or neither.
    if (api(dev)->irq_rx_enable) {
        api(dev)->irq_rx_enable(dev, false);
    }
}

void uart_irq_tx_enable(const device *dev) {
    if (api(dev)->irq_tx_enable) {
        api(dev)->irq_tx_enable(dev, true);
    }
}

void uart_irq_tx_disable(const device *dev) {
    if (api(dev)->irq_tx_enable) {
        api(dev)->irq_tx_enable(dev, false);
    }
}

int uart_irq_update(const device *dev) {
    // The fallback of 1 lets a callback that loops on this call go on to its readiness checks.
    return api(dev)->irq_update ? api(dev)->irq_update(dev) : 1;
}

int uart_irq_rx_ready(const device *dev) {
    // Without an entry nothing is ever ready, so a receive loop ends instead of spinning.
    return api(dev)->irq_rx_ready ? api(dev)->irq_rx_ready(dev) : 0;
}

int uart_irq_tx_ready(const device *dev) {
    return api(dev)->irq_tx_ready ? api(dev)->irq_tx_ready(dev) : 0;
}

int uart_fifo_read(const device *dev, uint8_t *rx_data, int size) {
    return api(dev)->fifo_read ? api(dev)->fifo_read(dev, rx_data, size) : -ENOSYS;
}

int uart_fifo_fill(const device *dev, const uint8_t *tx_data, int size) {
    return api(dev)->fifo_fill ? api(dev)->fifo_fill(dev, tx_data, size) : -ENOSYS;
}

void uart_poll_out(const device *dev, unsigned char out_char) {
    // There is no result to report through, so a driver without this entry drops the character
    // silently.
    if (api(dev)->poll_out) {
        api(dev)->poll_out(dev, out_char);
    }
}

int uart_poll_in(const device *dev, unsigned char *p_char) {
    return api(dev)->poll_in ? api(dev)->poll_in(dev, p_char) : -ENOSYS;
}

int uart_configure(const device *dev, const uart_config *cfg) {
    // The console driver leaves this entry and config_get null, so both calls return -ENOSYS
    // there.
    return api(dev)->configure ? api(dev)->configure(dev, cfg) : -ENOSYS;
}

int uart_config_get(const device *dev, uart_config *cfg) {
    return api(dev)->config_get ? api(dev)->config_get(dev, cfg) : -ENOSYS;
}
