// The UART engine on an interrupt-driven UART driver. The receive interrupt
// queues bytes (dropping them while the queue is full) and turns the
// interrupt character into a keyboard interrupt; the transmit interrupt
// tells a waiting writer that the transmitter has room. Reads and writes
// wait in slices so that a pending keyboard interrupt ends them, and a
// write gives up on a transmitter that takes nothing for a second.
#include "shared-bindings/busio/UART.h"

#include <cerrno>
#include <zephyr/drivers/uart.h>
#include <zephyr/sys/printk.h>

#include "py/runtime.h"
#include "supervisor/shared/serial.h"

namespace {

constexpr k_ticks_t SLICE_TICKS = 100;         // 10 ms
constexpr k_ticks_t STALL_TICKS = 10000;       // 1 s without the transmitter taking a byte

void serial_cb(const device *dev, void *user_data) {
    busio_uart_obj_t *self = (busio_uart_obj_t *)user_data;
    uart_irq_update(dev);
    if (uart_irq_tx_ready(dev)) {
        uart_irq_tx_disable(dev);
        k_sem_give(&self->tx_room);
    }
    if (!uart_irq_rx_ready(dev)) {
        return;
    }
    uint8_t c;
    while (uart_fifo_read(dev, &c, 1) == 1) {
        if (self->interrupt_char && c == vx_interrupt_char) {
            k_msgq_purge(&self->msgq);
            vx_sched_keyboard_interrupt();
            continue;
        }
        if (!self->rx_paused && k_msgq_put(&self->msgq, &c, K_NO_WAIT) != 0) {
            self->rx_paused = true;
        }
    }
}

k_timeout_t seconds_to_timeout(float seconds) {
    if (seconds < 0) {
        return K_FOREVER;
    }
    uint64_t us = (uint64_t)(seconds * 1000000.0f);
    return K_TICKS((us + 99) / 100);
}

float timeout_to_seconds(k_timeout_t t) {
    if (K_TIMEOUT_EQ(t, K_FOREVER)) {
        return -1;
    }
    return (float)t.ticks / 10000.0f;
}

// The end of a wait that started now (UINT64_MAX: never).
uint64_t deadline_of(k_timeout_t t) {
    return K_TIMEOUT_EQ(t, K_FOREVER) ? UINT64_MAX : (uint64_t)k_uptime_ticks() + (uint64_t)t.ticks;
}

// The next slice of a wait: at most SLICE_TICKS and never past the deadline.
k_timeout_t slice(uint64_t deadline) {
    if (deadline == UINT64_MAX) {
        return K_TICKS(SLICE_TICKS);
    }
    int64_t left = (int64_t)(deadline - (uint64_t)k_uptime_ticks());
    return K_TICKS(left < SLICE_TICKS ? (left > 0 ? left : 0) : SLICE_TICKS);
}

}  // namespace

busio_uart_obj_t *common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const device *uart_device,
                                                              uint16_t receiver_buffer_size,
                                                              uint8_t *receiver_buffer) {
    self->base.type = &busio_uart_type;
    self->uart_device = uart_device;
    k_sem_init(&self->tx_room, 0, 1);
    int rc = uart_irq_callback_user_data_set(uart_device, serial_cb, self);
    if (rc != 0) {
        printk("Failed to set UART IRQ callback: %d\n", rc == -ENOSYS ? -88 : rc);
    }
    k_msgq_init(&self->msgq, (char *)receiver_buffer, 1, receiver_buffer_size);
    self->timeout = K_FOREVER;
    self->write_timeout = K_FOREVER;
    self->rx_paused = false;
    self->interrupt_char = true;
    uart_irq_rx_enable(uart_device);
    return self;
}

bool common_hal_busio_uart_deinited(busio_uart_obj_t *self) {
    return !device_is_ready(self->uart_device);
}

size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len, int *errcode) {
    size_t count = 0;
    while (count < len) {
        // Each byte gets the whole timeout, as the engine's reads do.
        uint64_t deadline = deadline_of(self->timeout);
        bool got = false;
        for (;;) {
            if (k_msgq_get(&self->msgq, &data[count], slice(deadline)) == 0) {
                got = true;
                break;
            }
            if (vx_has_pending() || (deadline != UINT64_MAX && (uint64_t)k_uptime_ticks() >= deadline)) {
                break;
            }
            background_callback_run_all();
        }
        if (!got) {
            break;
        }
        count++;
    }
    if (count > 0) {
        self->rx_paused = false;
    }
    return count;
}

size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len, int *errcode) {
    size_t count = 0;
    uint64_t deadline = deadline_of(self->write_timeout);
    uint64_t stall = (uint64_t)k_uptime_ticks() + STALL_TICKS;
    while (count < len) {
        int n = uart_fifo_fill(self->uart_device, data + count, (int)(len - count));
        if (n < 0) {
            // A driver without a transmit FIFO: one byte at a time, blocking.
            uart_poll_out(self->uart_device, data[count]);
            n = 1;
        }
        if (n > 0) {
            count += (size_t)n;
            stall = (uint64_t)k_uptime_ticks() + STALL_TICKS;
            continue;
        }
        uint64_t now = (uint64_t)k_uptime_ticks();
        if (vx_has_pending() || now >= deadline || now >= stall) {
            break;
        }
        k_sem_reset(&self->tx_room);
        uart_irq_tx_enable(self->uart_device);
        uint64_t until = deadline < stall ? deadline : stall;
        k_sem_take(&self->tx_room, slice(until));
    }
    return count;
}

uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self) {
    return k_msgq_num_used_get(&self->msgq);
}

void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self) {
    k_msgq_purge(&self->msgq);
    self->rx_paused = false;
}

float common_hal_busio_uart_get_timeout(busio_uart_obj_t *self) {
    return timeout_to_seconds(self->timeout);
}

void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, float seconds) {
    self->timeout = seconds_to_timeout(seconds);
}

float common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self) {
    return timeout_to_seconds(self->write_timeout);
}

void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, float seconds) {
    self->write_timeout = seconds_to_timeout(seconds);
}

uint32_t common_hal_busio_uart_get_baudrate(busio_uart_obj_t *self) {
    uart_config cfg;
    return uart_config_get(self->uart_device, &cfg) == 0 ? cfg.baudrate : 0;
}

bool common_hal_busio_uart_set_baudrate(busio_uart_obj_t *self, uint32_t baudrate) {
    uart_config cfg;
    if (uart_config_get(self->uart_device, &cfg) != 0) {
        return false;
    }
    cfg.baudrate = baudrate;
    return uart_configure(self->uart_device, &cfg) == 0;
}
