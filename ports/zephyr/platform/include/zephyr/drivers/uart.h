// UARTs in interrupt-driven mode (and single-byte polling). Each UART device
// carries its driver's operations (device::api, a uart_driver_api); the
// calls below go to them.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zephyr/device.h>
#include <zephyr/devicetree.h>

typedef void (*uart_irq_callback_user_data_t)(const device *dev, void *user_data);

// Line control for uart_line_ctrl_get/set.
enum uart_line_ctrl {
    UART_LINE_CTRL_BAUD_RATE = 1u << 0,
    UART_LINE_CTRL_RTS = 1u << 1,
    UART_LINE_CTRL_DTR = 1u << 2,
    UART_LINE_CTRL_DCD = 1u << 3,
    UART_LINE_CTRL_DSR = 1u << 4,
};

struct uart_driver_api {
    int (*poll_in)(const device *dev, unsigned char *p_char);
    void (*poll_out)(const device *dev, unsigned char out_char);
    int (*fifo_fill)(const device *dev, const uint8_t *tx_data, int size);
    int (*fifo_read)(const device *dev, uint8_t *rx_data, int size);
    void (*irq_tx_enable)(const device *dev);
    void (*irq_tx_disable)(const device *dev);
    int (*irq_tx_ready)(const device *dev);
    void (*irq_rx_enable)(const device *dev);
    void (*irq_rx_disable)(const device *dev);
    int (*irq_rx_ready)(const device *dev);
    int (*irq_update)(const device *dev);
    int (*irq_callback_set)(const device *dev, uart_irq_callback_user_data_t cb, void *user_data);
    int (*line_ctrl_get)(const device *dev, uint32_t ctrl, uint32_t *val);
};

int uart_irq_callback_user_data_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data);
void uart_irq_rx_enable(const device *dev);
void uart_irq_rx_disable(const device *dev);
void uart_irq_tx_enable(const device *dev);
void uart_irq_tx_disable(const device *dev);
// Latches the interrupt state for the _ready queries; returns 1.
int uart_irq_update(const device *dev);
int uart_irq_rx_ready(const device *dev);
int uart_irq_tx_ready(const device *dev);
int uart_fifo_read(const device *dev, uint8_t *rx_data, int size);
int uart_fifo_fill(const device *dev, const uint8_t *tx_data, int size);
void uart_poll_out(const device *dev, unsigned char out_char);
int uart_poll_in(const device *dev, unsigned char *p_char);
// -ENOSYS when the driver has no line control.
int uart_line_ctrl_get(const device *dev, uint32_t ctrl, uint32_t *val);
