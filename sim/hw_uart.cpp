// The board's UART on the wire: ten bit times per byte each way at the
// configured baud rate, a small receive FIFO that overruns when the firmware
// does not empty it, and a transmit holding register in front of the shift
// register. Its far end is the bench's pseudo-terminal, reached through the
// hardware region's two rings.
#include <cstring>

#include "sim/hw_board.h"

namespace {

constexpr unsigned RX_FIFO = 16;

struct uart_t {
    void (*irq)(void *);
    void *irq_arg;
    uint8_t rx[RX_FIFO];
    unsigned rx_head, rx_tail;
    bool rx_busy;  // a byte is on the wire towards the board
    sim_hw_event_t rx_event;
    bool holding_full;
    uint8_t holding;
    bool shifting;
    uint8_t shifter;
    sim_hw_event_t tx_event;
};

uart_t g_uart;

uint64_t byte_ns() {
    uint32_t baud = sim_hw_shared()->uart_baud.load();
    return 10ull * 1000000000ull / (baud ? baud : 115200);
}

void raise_irq() {
    if (g_uart.irq != nullptr) {
        g_uart.irq(g_uart.irq_arg);
    }
}

void rx_done(sim_hw_event_t *, void *);

// The next byte from the pseudo-terminal starts on the wire now.
void start_rx(uint64_t t) {
    sim_hw_shared_t *hw = sim_hw_shared();
    if (hw->urx_tail.load() == hw->urx_head.load(std::memory_order_acquire)) {
        g_uart.rx_busy = false;
        return;
    }
    g_uart.rx_busy = true;
    sim_hw_at(&g_uart.rx_event, t + byte_ns(), rx_done, nullptr);
}

void rx_done(sim_hw_event_t *e, void *) {
    sim_hw_shared_t *hw = sim_hw_shared();
    uint32_t tail = hw->urx_tail.load();
    uint8_t b = hw->urx[tail % SIM_HW_UART_RING];
    hw->urx_tail.store(tail + 1, std::memory_order_release);
    if (g_uart.rx_head - g_uart.rx_tail < RX_FIFO) {
        g_uart.rx[g_uart.rx_head++ % RX_FIFO] = b;
        sim_hw_log("uart1 rx %02x", b);
    } else {
        sim_hw_log("uart1 rx %02x overrun", b);
    }
    start_rx(e->t_ns);
    raise_irq();
}

void start_tx(uint64_t t) {
    if (sim_hw_shared()->uart_hold.load()) {
        return;  // held off: the byte waits in the holding register
    }
    g_uart.shifting = true;
    g_uart.shifter = g_uart.holding;
    g_uart.holding_full = false;
    sim_hw_at(&g_uart.tx_event, t + byte_ns(), [](sim_hw_event_t *e, void *) {
        sim_hw_shared_t *hw = sim_hw_shared();
        uint32_t head = hw->utx_head.load();
        if (head - hw->utx_tail.load(std::memory_order_acquire) < SIM_HW_UART_RING) {
            hw->utx[head % SIM_HW_UART_RING] = g_uart.shifter;
            hw->utx_head.store(head + 1, std::memory_order_release);
        }
        sim_hw_log("uart1 tx %02x", g_uart.shifter);
        g_uart.shifting = false;
        if (g_uart.holding_full) {
            start_tx(e->t_ns);
        }
        raise_irq();
    }, nullptr);
}

}  // namespace

bool sim_hw_uart_poll() {
    if (g_uart.holding_full && !g_uart.shifting && !sim_hw_shared()->uart_hold.load()) {
        start_tx(sim_hw_now());
    }
    if (g_uart.rx_busy) {
        return false;
    }
    start_rx(sim_hw_now());
    return g_uart.rx_busy;
}

void sim_uart_set_irq(unsigned uart, void (*irq)(void *arg), void *arg) {
    g_uart.irq = irq;
    g_uart.irq_arg = arg;
}

void sim_uart_set_baud(unsigned uart, uint32_t baud) {
    if (baud > 0) {
        sim_hw_shared()->uart_baud.store(baud);
    }
}

uint32_t sim_uart_baud(unsigned uart) {
    return sim_hw_shared()->uart_baud.load();
}

size_t sim_uart_rx_count(unsigned uart) {
    return g_uart.rx_head - g_uart.rx_tail;
}

size_t sim_uart_read(unsigned uart, uint8_t *buf, size_t max) {
    size_t n = 0;
    while (n < max && g_uart.rx_tail != g_uart.rx_head) {
        buf[n++] = g_uart.rx[g_uart.rx_tail++ % RX_FIFO];
    }
    return n;
}

bool sim_uart_tx_ready(unsigned uart) {
    return !g_uart.holding_full;
}

bool sim_uart_put(unsigned uart, uint8_t byte) {
    if (g_uart.holding_full) {
        return false;
    }
    g_uart.holding = byte;
    g_uart.holding_full = true;
    if (!g_uart.shifting) {
        start_tx(sim_hw_now());
    }
    return true;
}

bool sim_uart_tx_idle(unsigned uart) {
    return !g_uart.holding_full && !g_uart.shifting;
}
