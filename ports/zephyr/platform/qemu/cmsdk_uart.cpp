// The machine's UARTs (CMSDK APB UART: one data register, a one-byte
// receive buffer, a transmit holding register, separate receive and
// transmit interrupt lines) in interrupt-driven mode: UART0 is the console,
// UART1 the board's LPUART1, UART2 (polled only) the kernel console.
#include <zephyr/drivers/uart.h>

#include <cerrno>

#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "ports/zephyr/platform/qemu/cortex_m.h"

extern const device z_device_dt_label_lpuart1;

namespace {

// Register offsets and bits.
constexpr uint32_t DATA = 0x00, STATE = 0x04, CTRL = 0x08, INTSTATUS = 0x0c, BAUDDIV = 0x10;
constexpr uint32_t STATE_TXFULL = 1u << 0, STATE_RXFULL = 1u << 1;
constexpr uint32_t CTRL_TXEN = 1u << 0, CTRL_RXEN = 1u << 1, CTRL_TXINTEN = 1u << 2, CTRL_RXINTEN = 1u << 3;
constexpr uint32_t PCLK_HZ = 25000000;

struct uart_data {
    uint32_t base;
    unsigned rx_irq;  // the transmit line is the next one
    const device *dev;
    uart_irq_callback_user_data_t cb;
    void *user_data;
    bool rx_enabled;
    bool tx_enabled;
    uart_config config;
};

volatile uint32_t &reg(const uart_data *d, uint32_t off) {
    return CM_REG(d->base + off);
}

uart_data *data_of(const device *dev) {
    return (uart_data *)dev->data;
}

void set_baud(uart_data *d, uint32_t baud) {
    uint32_t div = PCLK_HZ / baud;
    reg(d, BAUDDIV) = div < 16 ? 16 : div;
}

void start(uart_data *d) {
    set_baud(d, d->config.baudrate);
    reg(d, CTRL) = CTRL_TXEN | CTRL_RXEN;
    for (unsigned irq = d->rx_irq; irq <= d->rx_irq + 1; irq++) {
        CM_NVIC_IPR_BYTE(irq) = CM_IRQ_PRIO;
        CM_NVIC_ISER(irq / 32) = 1u << (irq % 32);
    }
}

// Both lines: the latched causes are cleared first, so that a byte arriving
// while the callback drains the receiver raises the line again.
void isr(uart_data *d) {
    reg(d, INTSTATUS) = reg(d, INTSTATUS);
    uint32_t state = reg(d, STATE);
    bool rx = d->rx_enabled && (state & STATE_RXFULL);
    bool tx = d->tx_enabled && !(state & STATE_TXFULL);
    if (d->cb != nullptr && (rx || tx)) {
        d->cb(d->dev, d->user_data);
    }
}

int cb_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    unsigned key = irq_lock();
    data_of(dev)->cb = cb;
    data_of(dev)->user_data = user_data;
    irq_unlock(key);
    return 0;
}

void rx_enable(const device *dev, bool on) {
    uart_data *d = data_of(dev);
    unsigned key = irq_lock();
    d->rx_enabled = on;
    reg(d, CTRL) = on ? (reg(d, CTRL) | CTRL_RXINTEN) : (reg(d, CTRL) & ~CTRL_RXINTEN);
    // A byte that arrived while receive interrupts were off is announced now.
    if (on && (reg(d, STATE) & STATE_RXFULL)) {
        CM_NVIC_ISPR(d->rx_irq / 32) = 1u << (d->rx_irq % 32);
    }
    irq_unlock(key);
}

// The transmitter interrupts when its register empties; one with room
// interrupts as soon as it is enabled.
void tx_enable(const device *dev, bool on) {
    uart_data *d = data_of(dev);
    unsigned key = irq_lock();
    d->tx_enabled = on;
    reg(d, CTRL) = on ? (reg(d, CTRL) | CTRL_TXINTEN) : (reg(d, CTRL) & ~CTRL_TXINTEN);
    if (on && !(reg(d, STATE) & STATE_TXFULL)) {
        unsigned irq = d->rx_irq + 1;
        CM_NVIC_ISPR(irq / 32) = 1u << (irq % 32);
    }
    irq_unlock(key);
}

int update(const device *) {
    return 1;
}

int rx_ready(const device *dev) {
    uart_data *d = data_of(dev);
    return d->rx_enabled && (reg(d, STATE) & STATE_RXFULL) ? 1 : 0;
}

int tx_ready(const device *dev) {
    uart_data *d = data_of(dev);
    return d->tx_enabled && !(reg(d, STATE) & STATE_TXFULL) ? 1 : 0;
}

int fifo_read(const device *dev, uint8_t *data, int size) {
    uart_data *d = data_of(dev);
    int n = 0;
    while (n < size && (reg(d, STATE) & STATE_RXFULL)) {
        data[n++] = (uint8_t)reg(d, DATA);
    }
    return n;
}

int fifo_fill(const device *dev, const uint8_t *data, int size) {
    uart_data *d = data_of(dev);
    int n = 0;
    while (n < size && !(reg(d, STATE) & STATE_TXFULL)) {
        reg(d, DATA) = data[n++];
    }
    return n;
}

void poll_out(const device *dev, unsigned char c) {
    uart_data *d = data_of(dev);
    while (reg(d, STATE) & STATE_TXFULL) {
    }
    reg(d, DATA) = c;
}

int poll_in(const device *dev, unsigned char *c) {
    return fifo_read(dev, c, 1) == 1 ? 0 : -1;
}

int configure(const device *dev, const uart_config *cfg) {
    if (cfg->baudrate < 300 || cfg->baudrate > PCLK_HZ / 16 || cfg->data_bits != UART_CFG_DATA_BITS_8 ||
        cfg->parity != UART_CFG_PARITY_NONE || cfg->stop_bits != UART_CFG_STOP_BITS_1 ||
        cfg->flow_ctrl != UART_CFG_FLOW_CTRL_NONE) {
        return -ENOTSUP;
    }
    uart_data *d = data_of(dev);
    d->config = *cfg;
    set_baud(d, cfg->baudrate);
    return 0;
}

int config_get(const device *dev, uart_config *cfg) {
    *cfg = data_of(dev)->config;
    return 0;
}

const uart_driver_api API = {cb_set,    rx_enable, tx_enable, update,  rx_ready,  tx_ready,
                             fifo_read, fifo_fill, poll_out,  poll_in, configure, config_get};

constexpr uart_config DEFAULT_CONFIG = {115200, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8,
                                        UART_CFG_FLOW_CTRL_NONE};

uart_data g_uart0 = {MPS2_UART0_BASE, MPS2_UART0_RX_IRQ, &z_device_dt_chosen_zephyr_console, nullptr, nullptr,
                     false, false, DEFAULT_CONFIG};
uart_data g_uart1 = {MPS2_UART1_BASE, MPS2_UART1_RX_IRQ, &z_device_dt_label_lpuart1, nullptr, nullptr,
                     false, false, DEFAULT_CONFIG};
uart_data g_uart2 = {MPS2_UART2_BASE, 0, nullptr, nullptr, nullptr, false, false, DEFAULT_CONFIG};

}  // namespace

const device z_device_dt_chosen_zephyr_console = {"console", nullptr, &API, &g_uart0, nullptr};
const device z_device_dt_label_lpuart1 = {"lpuart1", nullptr, &API, &g_uart1, nullptr};

extern "C" void z_arm_uart0_isr() {
    isr(&g_uart0);
    z_arm_isr_exit();
}

extern "C" void z_arm_uart1_isr() {
    isr(&g_uart1);
    z_arm_isr_exit();
}

void z_uart_init() {
    start(&g_uart0);
    start(&g_uart1);
}

// The kernel console: polled, usable before the kernel runs and from any
// context (a fault before the devices start enables it itself).
void z_uart_klog(const char *text, size_t len) {
    if (!(reg(&g_uart2, CTRL) & CTRL_TXEN)) {
        set_baud(&g_uart2, g_uart2.config.baudrate);
        reg(&g_uart2, CTRL) = CTRL_TXEN;
    }
    for (size_t i = 0; i < len; i++) {
        if (text[i] == '\n') {
            while (reg(&g_uart2, STATE) & STATE_TXFULL) {
            }
            reg(&g_uart2, DATA) = '\r';
        }
        while (reg(&g_uart2, STATE) & STATE_TXFULL) {
        }
        reg(&g_uart2, DATA) = (uint8_t)text[i];
    }
}
