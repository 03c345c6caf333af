// UARTs in interrupt-driven mode (and single-byte polling). Each UART
// device's api is a uart_driver_api table; the calls below go through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zephyr/device.h>
#include <zephyr/devicetree.h>

// Register a callback, then enable a direction; the callback calls uart_irq_update, asks the ready
// queries and moves bytes with the fifo calls.
typedef void (*uart_irq_callback_user_data_t)(const device *dev, void *user_data);

enum uart_config_parity { UART_CFG_PARITY_NONE, UART_CFG_PARITY_ODD, UART_CFG_PARITY_EVEN };
enum uart_config_stop_bits { UART_CFG_STOP_BITS_0_5, UART_CFG_STOP_BITS_1, UART_CFG_STOP_BITS_1_5,
                             UART_CFG_STOP_BITS_2 };
enum uart_config_data_bits { UART_CFG_DATA_BITS_5, UART_CFG_DATA_BITS_6, UART_CFG_DATA_BITS_7,
                             UART_CFG_DATA_BITS_8, UART_CFG_DATA_BITS_9 };
enum uart_config_flow_control { UART_CFG_FLOW_CTRL_NONE, UART_CFG_FLOW_CTRL_RTS_CTS };

struct uart_config {
    uint32_t baudrate;
    uint8_t parity;
    uint8_t stop_bits;
    uint8_t data_bits;
    uint8_t flow_ctrl;
};

// What a UART driver provides; a null entry answers -ENOSYS (or nothing).
struct uart_driver_api {
    int (*irq_callback_set)(const device *dev, uart_irq_callback_user_data_t cb, void *user_data);
    void (*irq_rx_enable)(const device *dev, bool on);
    void (*irq_tx_enable)(const device *dev, bool on);
    int (*irq_update)(const device *dev);
    int (*irq_rx_ready)(const device *dev);
    int (*irq_tx_ready)(const device *dev);
    int (*fifo_read)(const device *dev, uint8_t *rx_data, int size);
    int (*fifo_fill)(const device *dev, const uint8_t *tx_data, int size);
    void (*poll_out)(const device *dev, unsigned char c);
    int (*poll_in)(const device *dev, unsigned char *c);
    int (*configure)(const device *dev, const uart_config *cfg);
    int (*config_get)(const device *dev, uart_config *cfg);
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
// Puts as many bytes as the transmit FIFO takes now; returns that count.
int uart_fifo_fill(const device *dev, const uint8_t *tx_data, int size);
// Waits until the transmitter takes the byte.
void uart_poll_out(const device *dev, unsigned char out_char);
int uart_poll_in(const device *dev, unsigned char *p_char);
int uart_configure(const device *dev, const uart_config *cfg);
int uart_config_get(const device *dev, uart_config *cfg);
