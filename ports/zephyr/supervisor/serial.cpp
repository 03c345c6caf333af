// The port's serial glue. The console is the USB CDC console port (a UART
// object over the CDC ACM device, made by the USB workflow). The board's
// console UART is the console instead when a debug probe runs one program
// (nothing is plugged into the USB port then) and on a machine without a
// USB device controller.
#include "supervisor/serial.h"

#include <zephyr/devicetree.h>
#include <zephyr/drivers/uart.h>
#include <zephyr/kernel.h>
#include <zephyr/usb/usbd.h>

#include "debug_probe.h"
#include "py/runtime.h"
#include "shared-bindings/usb_cdc/Serial.h"
#include "supervisor/port.h"
#include "supervisor/shared/serial.h"
#include "supervisor/usb.h"

namespace {

usb_cdc_serial_obj_t *channel;

// The debug probe's port: received bytes are buffered by its interrupt
// (Ctrl-C while code runs interrupts instead), sent bytes go out as they are.
constexpr uint32_t RX_SIZE = 512;
const device *probe;
uint8_t rx_buf[RX_SIZE];
volatile uint32_t rx_head;  // written by the interrupt
volatile uint32_t rx_tail;  // written by the main thread

void probe_rx_isr(const device *dev, void *user_data) {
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

void probe_init() {
    probe = DEVICE_DT_GET(DT_CHOSEN(zephyr_console));
    if (!device_is_ready(probe)) {
        probe = nullptr;
        return;
    }
    uart_irq_callback_user_data_set(probe, probe_rx_isr, nullptr);
    uart_irq_rx_enable(probe);
}

}  // namespace

void port_serial_early_init() {
}

void port_serial_init() {
    if (port_run_requested() || !device_is_ready(DEVICE_DT_GET(DT_NODELABEL(zephyr_udc0)))) {
        probe_init();
        return;
    }
    channel = static_cast<usb_cdc_serial_obj_t *>(usb_cdc_serial_get_console());
}

bool port_serial_connected() {
    if (probe != nullptr) {
        return true;
    }
    return channel != nullptr && common_hal_usb_cdc_serial_get_connected(channel);
}

uint32_t port_serial_bytes_available() {
    if (probe != nullptr) {
        return rx_head - rx_tail;
    }
    return channel == nullptr ? 0 : common_hal_usb_cdc_serial_get_in_waiting(channel);
}

char port_serial_read() {
    if (probe != nullptr) {
        if (rx_head == rx_tail) {
            return (char)0xff;
        }
        char c = (char)rx_buf[rx_tail % RX_SIZE];
        rx_tail = rx_tail + 1;
        return c;
    }
    uint8_t c;
    int err = 0;
    if (channel == nullptr || common_hal_usb_cdc_serial_get_in_waiting(channel) == 0 ||
        common_hal_usb_cdc_serial_read(channel, &c, 1, &err) != 1) {
        return (char)0xff;
    }
    return (char)c;
}

void port_serial_write_substring(const char *text, uint32_t length) {
    if (probe != nullptr) {
        while (length > 0) {
            int n = uart_fifo_fill(probe, (const uint8_t *)text, (int)length);
            if (n <= 0) {
                break;
            }
            text += n;
            length -= (uint32_t)n;
        }
        return;
    }
    if (channel != nullptr) {
        int err = 0;
        common_hal_usb_cdc_serial_write(channel, (const uint8_t *)text, length, &err);
    }
}

// Told only when nothing received is left unread, checked with the receive
// interrupt held off so that no byte slips in between.
void port_serial_waiting_for_input(bool key) {
    unsigned lock = irq_lock();
    if (probe != nullptr) {
        if (rx_head == rx_tail) {
            debug_probe_console_wait(key);
        }
    } else if (channel != nullptr && common_hal_usb_cdc_serial_get_in_waiting(channel) == 0) {
        debug_probe_console_wait_on(key, channel->uart_device);
    }
    irq_unlock(lock);
}
