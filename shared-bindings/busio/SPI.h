// busio.SPI over a device-tree SPI controller.
#pragma once

#include <zephyr/device.h>
#include <zephyr/drivers/spi.h>
#include <zephyr/kernel.h>

#include "py/obj.h"

// Holds the state of one SPI bus object and declares the calls that build it over a Zephyr device,
// set its clock and mode, lock it and move bytes. Configure, write, read and transfer report their
// outcome as a bool, so a caller has to look at the result.
struct busio_spi_obj_t {
    vx_obj_base_t base;
    const device *spi_device;
    k_mutex mutex;
    bool has_lock;
    spi_config config[2];
    uint8_t active_config;
    k_poll_signal signal;
};

extern const vx_obj_type_t busio_spi_type;

busio_spi_obj_t *common_hal_busio_spi_construct_from_device(busio_spi_obj_t *self, const device *spi_device);
bool common_hal_busio_spi_deinited(busio_spi_obj_t *self);
bool common_hal_busio_spi_configure(busio_spi_obj_t *self, uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                    uint8_t bits);
bool common_hal_busio_spi_try_lock(busio_spi_obj_t *self);
bool common_hal_busio_spi_has_lock(busio_spi_obj_t *self);
void common_hal_busio_spi_unlock(busio_spi_obj_t *self);
bool common_hal_busio_spi_write(busio_spi_obj_t *self, const uint8_t *data, size_t len);
// SPI shifts data out while it shifts data in, so a read also needs a byte to send.
bool common_hal_busio_spi_read(busio_spi_obj_t *self, uint8_t *data, size_t len, uint8_t write_value);
bool common_hal_busio_spi_transfer(busio_spi_obj_t *self, const uint8_t *data_out, uint8_t *data_in, size_t len);
uint32_t common_hal_busio_spi_get_frequency(busio_spi_obj_t *self);
