// UARTs in interrupt-driven mode (and single-byte polling).
#pragma once

#include <cstddef>
#include <cstdint>

#include <zephyr/device.h>
#include <zephyr/devicetree.h>

// Register a callback, then enable a direction; the callback calls uart_irq_update, asks the ready
// queries and moves bytes with the fifo calls.
typedef void (*uart_irq_callback_user_data_t)(const device *dev, void *user_data);

int uart_irq_callback_user_data_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data);
void uart_irq_rx_enable(const device *dev);
void uart_irq_rx_disable(const device *dev);
// Transmit interrupts should be disabled again once nothing is left to send.
void uart_irq_tx_enable(const device *dev);
void uart_irq_tx_disable(const device *dev);
// Latches the interrupt state for the _ready queries; returns 1.
int uart_irq_update(const device *dev);
int uart_irq_rx_ready(const device *dev);
int uart_irq_tx_ready(const device *dev);
// Returns the number of bytes read, which may be less than size.
int uart_fifo_read(const device *dev, uint8_t *rx_data, int size);
int uart_fifo_fill(const device *dev, const uint8_t *tx_data, int size);
void uart_poll_out(const device *dev, unsigned char out_char);
// Does not wait: 0 with a byte stored, -1 when none is there.
int uart_poll_in(const device *dev, unsigned char *p_char);
