// The LPSPI1 controller (the test board's): a transfer runs on the simulated
// bus for the time its bits take at the configured clock; the received
// bytes land in the caller's buffers when it finishes, as the controller's
// DMA would write them, and then the completion signal is raised.
#include <zephyr/drivers/spi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "sim/hw.h"

namespace {

struct spi_data {
    unsigned bus;
    bool busy;
    sim_hw_event_t event;
    k_poll_signal *signal;
    k_sem done;
    // The transfer in flight.
    uint8_t *tx;  // flattened transmit bytes (owned), null: zeros
    const spi_buf_set *rx;
    size_t len;
    sim_spi_mode_t mode;
};

spi_data g_lpspi1 = {0, false, {}, nullptr, {0, 1, {nullptr}, {nullptr}}, nullptr, nullptr, 0, {}};

bool spi_ready(const device *) {
    return sim_hw_board_variant() == 1;
}

size_t total(const spi_buf_set *set) {
    size_t n = 0;
    for (size_t i = 0; set != nullptr && i < set->count; i++) {
        n += set->buffers[i].len;
    }
    return n;
}

// The end of a transfer: the bus moves the bytes now and the received ones
// are scattered into the caller's buffers.
void finish(sim_hw_event_t *, void *arg) {
    spi_data *d = (spi_data *)arg;
    uint8_t *in = (uint8_t *)malloc(d->len ? d->len : 1);
    sim_spi_transfer(d->bus, d->tx, in, d->len, &d->mode);
    size_t off = 0;
    for (size_t i = 0; d->rx != nullptr && i < d->rx->count && off < d->len; i++) {
        const spi_buf &b = d->rx->buffers[i];
        size_t n = b.len < d->len - off ? b.len : d->len - off;
        if (b.buf != nullptr) {
            memcpy(b.buf, in + off, n);
        }
        off += n;
    }
    free(in);
    free(d->tx);
    d->tx = nullptr;
    d->busy = false;
    if (d->signal != nullptr) {
        k_poll_signal_raise(d->signal, 0);
    } else {
        k_sem_give(&d->done);
    }
}

int start(const device *dev, const spi_config *config, const spi_buf_set *tx_bufs, const spi_buf_set *rx_bufs,
          k_poll_signal *sig) {
    z_point();
    if (dev == nullptr || config == nullptr || !device_is_ready(dev)) {
        return -EINVAL;
    }
    spi_data *d = (spi_data *)dev->data;
    uint32_t bits = SPI_WORD_SIZE_GET(config->operation);
    if (config->frequency == 0 || bits < 4 || bits > 16 || (config->operation & SPI_OP_MODE_SLAVE)) {
        return -ENOTSUP;
    }
    unsigned key = irq_lock();
    if (d->busy) {
        irq_unlock(key);
        return -EBUSY;
    }
    size_t ntx = total(tx_bufs), nrx = total(rx_bufs);
    d->len = ntx > nrx ? ntx : nrx;
    d->tx = nullptr;
    if (ntx > 0) {
        d->tx = (uint8_t *)calloc(1, d->len);
        size_t off = 0;
        for (size_t i = 0; i < tx_bufs->count; i++) {
            const spi_buf &b = tx_bufs->buffers[i];
            if (b.buf != nullptr) {
                memcpy(d->tx + off, b.buf, b.len);
            }
            off += b.len;
        }
    }
    d->rx = rx_bufs;
    d->mode = {config->frequency, (uint8_t)((config->operation & SPI_MODE_CPOL) ? 1 : 0),
               (uint8_t)((config->operation & SPI_MODE_CPHA) ? 1 : 0), (uint8_t)bits};
    d->signal = sig;
    d->busy = true;
    k_sem_reset(&d->done);
    uint64_t ns = (uint64_t)d->len * bits * 1000000000ull / config->frequency + 200;
    sim_hw_at(&d->event, sim_hw_now() + ns, finish, d);
    irq_unlock(key);
    return 0;
}

}  // namespace

extern const device z_device_dt_label_lpspi1;
const device z_device_dt_label_lpspi1 = {"lpspi1", nullptr, nullptr, &g_lpspi1, spi_ready};

int spi_transceive_signal(const device *dev, const spi_config *config, const spi_buf_set *tx_bufs,
                          const spi_buf_set *rx_bufs, k_poll_signal *sig) {
    return start(dev, config, tx_bufs, rx_bufs, sig);
}

int spi_transceive(const device *dev, const spi_config *config, const spi_buf_set *tx_bufs,
                   const spi_buf_set *rx_bufs) {
    int rc = start(dev, config, tx_bufs, rx_bufs, nullptr);
    if (rc == 0) {
        k_sem_take(&((spi_data *)dev->data)->done, K_FOREVER);
    }
    return rc;
}

int spi_release(const device *dev, const spi_config *config) {
    return 0;
}
