// SPI controllers: full-duplex transfers, blocking or signalled on completion.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zephyr/device.h>
#include <zephyr/kernel.h>

typedef uint16_t spi_operation_t;

#define SPI_OP_MODE_MASTER 0u
#define SPI_OP_MODE_SLAVE 1u
#define SPI_MODE_CPOL (1u << 1)
#define SPI_MODE_CPHA (1u << 2)
#define SPI_MODE_LOOP (1u << 3)
#define SPI_TRANSFER_MSB 0u
#define SPI_TRANSFER_LSB (1u << 4)
#define SPI_WORD_SIZE_SHIFT 5u
#define SPI_WORD_SET(x) ((spi_operation_t)((x) << SPI_WORD_SIZE_SHIFT))
#define SPI_WORD_SIZE_GET(op) (((op) >> SPI_WORD_SIZE_SHIFT) & 0x3fu)

struct spi_cs_control {
    const device *gpio_port;  // null: no hardware chip select
    uint8_t gpio_pin;
    uint32_t delay;
};

// The controller reconfigures whenever it is handed a different record.
struct spi_config {
    uint32_t frequency;
    spi_operation_t operation;
    uint16_t slave;
    spi_cs_control cs;
};

struct spi_buf {
    void *buf;
    size_t len;
};

struct spi_buf_set {
    const spi_buf *buffers;
    size_t count;
};

// Transfers as many bytes as the longer side; a missing or short transmit
// side sends zeros, a missing receive side discards. 0 or a negative error.
int spi_transceive(const device *dev, const spi_config *config, const spi_buf_set *tx_bufs,
                   const spi_buf_set *rx_bufs);
// Starts the same transfer and returns at once; sig is raised with the
// result when it has finished. -EBUSY while another is in flight.
int spi_transceive_signal(const device *dev, const spi_config *config, const spi_buf_set *tx_bufs,
                          const spi_buf_set *rx_bufs, k_poll_signal *sig);
int spi_release(const device *dev, const spi_config *config);
