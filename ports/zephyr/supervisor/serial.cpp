// The port's serial glue. Until the USB console channel exists, the console
// is the board's console UART (the bench's terminal): received bytes are
// buffered by its interrupt, sent bytes go out as they are.
#include "supervisor/serial.h"

#include <zephyr/drivers/uart.h>
#include <zephyr/kernel.h>

#include "debug_probe.h"
#include "py/runtime.h"
#include "supervisor/port.h"
#include "supervisor/shared/serial.h"

namespace {

constexpr uint32_t RX_SIZE = 512;
const device *channel;
uint8_t rx_buf[RX_SIZE];
volatile uint32_t rx_head;  // written by the interrupt
volatile uint32_t rx_tail;  // written by the main thread

// Receive interrupt: buffer what arrived (dropping what does not fit) and
// wake the main thread.
void console_rx_isr(const device *dev, void *user_data) {
    (void)user_data;
    uart_irq_update(dev);
    while (uart_irq_rx_ready(dev)) {
        uint8_t chunk[64];
        int n = uart_fifo_read(dev, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        for (int i = 0; i < n; i++) {
            if (chunk[i] == vx_interrupt_char) {
                // Ctrl-C while code runs: drop what was queued and interrupt.
                rx_tail = rx_head;
                vx_sched_keyboard_interrupt();
                continue;
            }
            if (rx_head - rx_tail < RX_SIZE) {
                rx_buf[rx_head % RX_SIZE] = chunk[i];
                rx_head = rx_head + 1;
            }
        }
    }
    port_wake_main_task();
}

}  // namespace

void port_serial_early_init() {
}

void port_serial_init() {
    channel = DEVICE_DT_GET(DT_CHOSEN(zephyr_console));
    if (!device_is_ready(channel)) {
        channel = nullptr;
        return;
    }
    uart_irq_callback_user_data_set(channel, console_rx_isr, nullptr);
    uart_irq_rx_enable(channel);
}

bool port_serial_connected() {
    return channel != nullptr;
}

uint32_t port_serial_bytes_available() {
    return channel == nullptr ? 0 : rx_head - rx_tail;
}

char port_serial_read() {
    if (channel == nullptr || rx_head == rx_tail) {
        return (char)0xff;
    }
    char c = (char)rx_buf[rx_tail % RX_SIZE];
    rx_tail = rx_tail + 1;
    return c;
}

void port_serial_write_substring(const char *text, uint32_t length) {
    if (channel == nullptr) {
        return;
    }
    while (length > 0) {
        int n = uart_fifo_fill(channel, (const uint8_t *)text, (int)length);
        if (n <= 0) {
            break;
        }
        text += n;
        length -= (uint32_t)n;
    }
}

// Told only when nothing received is left unread, checked with the receive
// interrupt held off so that no byte slips in between.
void port_serial_waiting_for_input(bool key) {
    unsigned lock = irq_lock();
    if (channel != nullptr && rx_head == rx_tail) {
        debug_probe_console_wait(key);
    }
    irq_unlock(lock);
}
