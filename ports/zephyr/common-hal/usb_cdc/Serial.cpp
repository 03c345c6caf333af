// The UART engine of a USB serial port. The driver's receive callback moves
// bytes into the queue one at a time; on the console port the interrupt
// character (Ctrl-C while code runs) instead empties the queue and schedules
// a KeyboardInterrupt. A full queue stops the callback: the bytes stay with
// the driver, which stops taking packets from the host, and the next read
// that makes room starts the callback again. Reads wait for bytes with the
// port's timeout, running background work, and end early when an exception
// is pending; writes go out byte by byte.
#include "shared-bindings/usb_cdc/Serial.h"

#include <zephyr/drivers/uart.h>

#include "py/moderrno.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/tick.h"

namespace {

void serial_cb(const device *dev, void *user_data) {
    usb_cdc_serial_obj_t *self = static_cast<usb_cdc_serial_obj_t *>(user_data);
    uart_irq_update(dev);
    if (!uart_irq_rx_ready(dev)) {
        return;
    }
    bool woke = false;
    for (;;) {
        if (k_msgq_num_free_get(&self->msgq) == 0) {
            self->rx_paused = true;
            break;
        }
        uint8_t c;
        if (uart_fifo_read(dev, &c, 1) != 1) {
            break;
        }
        if (self->is_console && (int)c == vx_interrupt_char) {
            k_msgq_purge(&self->msgq);
            vx_sched_keyboard_interrupt();
        } else {
            k_msgq_put(&self->msgq, &c, K_NO_WAIT);
        }
        woke = true;
    }
    if (woke) {
        port_wake_main_task();
    }
}

k_timeout_t seconds_to_timeout(vx_float_t seconds) {
    if (seconds < 0) {
        return K_FOREVER;
    }
    // Microseconds, then whole kernel ticks of 100 microseconds, rounded up.
    int64_t us = (int64_t)(seconds * 1000000.0f);
    return K_TICKS((us + 99) / 100);
}

vx_float_t timeout_to_seconds(k_timeout_t t) {
    if (K_TIMEOUT_EQ(t, K_FOREVER)) {
        return -1;
    }
    return (vx_float_t)t.ticks * 100 / 1000000.0f;
}

// Takes one byte, waiting until the deadline (subticks; UINT64_MAX: for
// ever); false on time-out or a pending exception.
bool get_byte(usb_cdc_serial_obj_t *self, uint8_t *c, uint64_t deadline) {
    for (;;) {
        if (k_msgq_get(&self->msgq, c, K_NO_WAIT) == 0) {
            return true;
        }
        if (vx_hal_is_interrupted()) {
            return false;
        }
        background_callback_run_all();
        if (k_msgq_get(&self->msgq, c, K_NO_WAIT) == 0) {
            return true;
        }
        uint8_t sub;
        uint64_t now = port_get_raw_ticks(&sub) * 32 + sub;
        if (deadline != UINT64_MAX) {
            if (now >= deadline) {
                return false;
            }
            uint64_t left = (deadline - now + 31) / 32;
            port_interrupt_after_ticks(left > 0xffffffffu ? 0xffffffffu : (uint32_t)left);
        }
        port_idle_until_interrupt();
    }
}

}  // namespace

void common_hal_usb_cdc_serial_construct(usb_cdc_serial_obj_t *self, const device *dev, size_t receiver_buffer_size,
                                         uint8_t *receiver_buffer, bool is_console) {
    self->base.type = &usb_cdc_serial_type;
    self->uart_device = dev;
    self->is_console = is_console;
    self->rx_paused = false;
    k_msgq_init(&self->msgq, reinterpret_cast<char *>(receiver_buffer), 1, (uint32_t)receiver_buffer_size);
    self->timeout = K_FOREVER;
    self->write_timeout = K_FOREVER;
    int err = uart_irq_callback_user_data_set(dev, serial_cb, self);
    if (err != 0) {
        printk("Failed to set UART IRQ callback: %d", err);
    }
    self->inited = true;
    uart_irq_rx_enable(dev);
}

size_t common_hal_usb_cdc_serial_read(usb_cdc_serial_obj_t *self, uint8_t *data, size_t len, int *errcode) {
    (void)errcode;
    uint64_t deadline = UINT64_MAX;
    if (!K_TIMEOUT_EQ(self->timeout, K_FOREVER)) {
        uint8_t sub;
        uint64_t now = port_get_raw_ticks(&sub) * 32 + sub;
        deadline = now + (uint64_t)self->timeout.ticks * 32768 / CONFIG_SYS_CLOCK_TICKS_PER_SEC;
    }
    size_t n = 0;
    while (n < len && get_byte(self, data + n, deadline)) {
        n++;
    }
    if (n > 0 && self->rx_paused) {
        self->rx_paused = false;
        uart_irq_rx_enable(self->uart_device);
    }
    return n;
}

size_t common_hal_usb_cdc_serial_write(usb_cdc_serial_obj_t *self, const uint8_t *data, size_t len, int *errcode) {
    (void)errcode;
    for (size_t i = 0; i < len; i++) {
        uart_poll_out(self->uart_device, data[i]);
    }
    return len;
}

uint32_t common_hal_usb_cdc_serial_get_in_waiting(usb_cdc_serial_obj_t *self) {
    return k_msgq_num_used_get(&self->msgq);
}

uint32_t common_hal_usb_cdc_serial_get_out_waiting(usb_cdc_serial_obj_t *self) {
    (void)self;
    return 0;
}

void common_hal_usb_cdc_serial_reset_input_buffer(usb_cdc_serial_obj_t *self) {
    k_msgq_purge(&self->msgq);
    if (self->rx_paused) {
        self->rx_paused = false;
        uart_irq_rx_enable(self->uart_device);
    }
}

void common_hal_usb_cdc_serial_reset_output_buffer(usb_cdc_serial_obj_t *self) {
    (void)self;
}

vx_float_t common_hal_usb_cdc_serial_get_timeout(usb_cdc_serial_obj_t *self) {
    return timeout_to_seconds(self->timeout);
}

void common_hal_usb_cdc_serial_set_timeout(usb_cdc_serial_obj_t *self, vx_float_t timeout) {
    self->timeout = seconds_to_timeout(timeout);
}

vx_float_t common_hal_usb_cdc_serial_get_write_timeout(usb_cdc_serial_obj_t *self) {
    return timeout_to_seconds(self->write_timeout);
}

void common_hal_usb_cdc_serial_set_write_timeout(usb_cdc_serial_obj_t *self, vx_float_t write_timeout) {
    self->write_timeout = seconds_to_timeout(write_timeout);
}

bool common_hal_usb_cdc_serial_get_connected(usb_cdc_serial_obj_t *self) {
    return self->inited && device_is_ready(self->uart_device);
}
