// The UART calls: each goes to the device's driver (device::api). A driver
// without interrupt support answers -ENOSYS to the callback registration,
// as on the operating system.
#include <zephyr/drivers/uart.h>

#include <cerrno>

namespace {

const uart_driver_api *api(const device *dev) {
    return static_cast<const uart_driver_api *>(dev->api);
}

}  // namespace

int uart_irq_callback_user_data_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    return api(dev)->irq_callback_set != nullptr ? api(dev)->irq_callback_set(dev, cb, user_data) : -ENOSYS;
}

void uart_irq_rx_enable(const device *dev) {
    if (api(dev)->irq_rx_enable != nullptr) {
        api(dev)->irq_rx_enable(dev);
    }
}

void uart_irq_rx_disable(const device *dev) {
    if (api(dev)->irq_rx_disable != nullptr) {
        api(dev)->irq_rx_disable(dev);
    }
}

void uart_irq_tx_enable(const device *dev) {
    if (api(dev)->irq_tx_enable != nullptr) {
        api(dev)->irq_tx_enable(dev);
    }
}

void uart_irq_tx_disable(const device *dev) {
    if (api(dev)->irq_tx_disable != nullptr) {
        api(dev)->irq_tx_disable(dev);
    }
}

int uart_irq_update(const device *dev) {
    return api(dev)->irq_update != nullptr ? api(dev)->irq_update(dev) : 1;
}

int uart_irq_rx_ready(const device *dev) {
    return api(dev)->irq_rx_ready != nullptr ? api(dev)->irq_rx_ready(dev) : 0;
}

int uart_irq_tx_ready(const device *dev) {
    return api(dev)->irq_tx_ready != nullptr ? api(dev)->irq_tx_ready(dev) : 0;
}

int uart_fifo_read(const device *dev, uint8_t *rx_data, int size) {
    return api(dev)->fifo_read != nullptr ? api(dev)->fifo_read(dev, rx_data, size) : -ENOSYS;
}

int uart_fifo_fill(const device *dev, const uint8_t *tx_data, int size) {
    return api(dev)->fifo_fill != nullptr ? api(dev)->fifo_fill(dev, tx_data, size) : -ENOSYS;
}

void uart_poll_out(const device *dev, unsigned char out_char) {
    api(dev)->poll_out(dev, out_char);
}

int uart_poll_in(const device *dev, unsigned char *p_char) {
    return api(dev)->poll_in(dev, p_char);
}

int uart_line_ctrl_get(const device *dev, uint32_t ctrl, uint32_t *val) {
    return api(dev)->line_ctrl_get != nullptr ? api(dev)->line_ctrl_get(dev, ctrl, val) : -ENOSYS;
}
