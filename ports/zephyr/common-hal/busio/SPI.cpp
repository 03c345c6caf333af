// busio.SPI on the SPI driver: two configuration records (the driver
// reconfigures when handed the other one) and asynchronous transfers whose
// completion signal the interpreter thread waits for while it keeps the
// background work going. A keyboard interrupt stops the background work
// but not the wait: the controller is still writing into the caller's
// buffers, so the transfer must finish before the error can unwind them.
#include "shared-bindings/busio/SPI.h"

#include <cstring>

#include "py/gc.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "supervisor/port_heap.h"

namespace {

// Runs one transfer to its end; a null out or in leaves that direction without a buffer. False
// means that the driver refused to start, the transfer finished with an error, or an interrupt
// became pending during the wait.
bool run_transfer(busio_spi_obj_t *self, const uint8_t *out, uint8_t *in, size_t len) {
    if (len == 0) {
        return true;
    }
    // These descriptors are on this stack frame and the driver may use them until it signals, one
    // more reason not to return early once the transfer has started.
    spi_buf tx = {const_cast<uint8_t *>(out), len};
    spi_buf rx = {in, len};
    spi_buf_set tx_set = {&tx, 1};
    spi_buf_set rx_set = {&rx, 1};
    // Must come before the start: a signal left raised by the previous transfer would end the wait
    // at once.
    k_poll_signal_reset(&self->signal);
    int rc = spi_transceive_signal(self->spi_device, &self->config[self->active_config],
                                   out != nullptr ? &tx_set : nullptr, in != nullptr ? &rx_set : nullptr,
                                   &self->signal);
    if (rc != 0) {
        return false;
    }
    bool interrupted = false;
    k_poll_event event = K_POLL_EVENT_INITIALIZER(K_POLL_TYPE_SIGNAL, K_POLL_MODE_NOTIFY_ONLY, &self->signal);
    for (;;) {
        unsigned signaled;
        int result;
        k_poll_signal_check(&self->signal, &signaled, &result);
        if (signaled) {
            // After an interrupt the answer is false even if all the bytes went through.
            return !interrupted && result == 0;
        }
        if (!interrupted && vx_has_pending()) {
            interrupted = true;
        }
        if (!interrupted) {
            background_callback_run_all();
        }
        // k_poll does not clear the state itself, so it is reset before each wait.
        event.state = K_POLL_STATE_NOT_READY;
        // The 1 ms limit brings the loop back to background work and the interrupt check. Once
        // interrupted, only the completion signal matters, so the wait has no limit.
        k_poll(&event, 1, interrupted ? K_FOREVER : K_MSEC(1));
    }
}

}  // namespace

busio_spi_obj_t *common_hal_busio_spi_construct_from_device(busio_spi_obj_t *self, const device *spi_device) {
    self->base.type = &busio_spi_type;
    self->spi_device = spi_device;
    k_mutex_init(&self->mutex);
    self->has_lock = false;
    memset(self->config, 0, sizeof self->config);
    self->config[0].frequency = 100000;
    self->config[0].operation = SPI_WORD_SET(8) | SPI_OP_MODE_MASTER | SPI_TRANSFER_MSB;
    self->active_config = 0;
    k_poll_signal_init(&self->signal);
    return self;
}

bool common_hal_busio_spi_deinited(busio_spi_obj_t *self) {
    return false;
}

bool common_hal_busio_spi_configure(busio_spi_obj_t *self, uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                    uint8_t bits) {
    spi_operation_t op = SPI_WORD_SET(bits) | SPI_OP_MODE_MASTER | SPI_TRANSFER_MSB;
    if (polarity) {
        op |= SPI_MODE_CPOL;
    }
    if (phase) {
        op |= SPI_MODE_CPHA;
    }
    // The active record is never edited in place, since the driver could take the same pointer for
    // unchanged settings. With record 0 active at 100000, asking for 1000000 fills record 1 and
    // makes it active; asking for the same again changes nothing.
    spi_config &cur = self->config[self->active_config];
    if (cur.frequency != baudrate || cur.operation != op) {
        uint8_t other = self->active_config ^ 1;
        self->config[other] = cur;
        self->config[other].frequency = baudrate;
        self->config[other].operation = op;
        self->active_config = other;
    }
    return true;
}

bool common_hal_busio_spi_try_lock(busio_spi_obj_t *self) {
    self->has_lock = k_mutex_lock(&self->mutex, K_NO_WAIT) == 0;
    return self->has_lock;
}

bool common_hal_busio_spi_has_lock(busio_spi_obj_t *self) {
    return self->has_lock;
}

void common_hal_busio_spi_unlock(busio_spi_obj_t *self) {
    self->has_lock = false;
    k_mutex_unlock(&self->mutex);
}

bool common_hal_busio_spi_write(busio_spi_obj_t *self, const uint8_t *data, size_t len) {
    return run_transfer(self, data, nullptr, len);
}

bool common_hal_busio_spi_read(busio_spi_obj_t *self, uint8_t *data, size_t len, uint8_t write_value) {
    // Without a transmit buffer the driver sends zeros, so a write value of 0 needs no filled
    // buffer.
    if (write_value == 0 || len == 0) {
        return run_transfer(self, nullptr, data, len);
    }
    // The choice of heap is kept in a variable so that the buffer goes back to the allocator it
    // came from.
    bool on_heap = gc_alloc_possible();
    uint8_t *tx = on_heap ? (uint8_t *)m_malloc_maybe(len) : (uint8_t *)port_malloc(len, false);
    if (tx == nullptr) {
        return false;
    }
    memset(tx, write_value, len);
    bool ok = run_transfer(self, tx, data, len);
    // The buffer can be released here because run_transfer returns only once the controller has
    // finished with it or never started.
    if (on_heap) {
        m_free(tx);
    } else {
        port_free(tx);
    }
    return ok;
}

bool common_hal_busio_spi_transfer(busio_spi_obj_t *self, const uint8_t *data_out, uint8_t *data_in, size_t len) {
    return run_transfer(self, data_out, data_in, len);
}

uint32_t common_hal_busio_spi_get_frequency(busio_spi_obj_t *self) {
    // This is the rate last asked for; the controller's real clock is not read back.
    return self->config[self->active_config].frequency;
}
